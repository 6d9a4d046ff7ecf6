#pragma once
// A parameter block for the parameter tests: every bound word at the bottom of
// its control's range, so a case changes only the words it is about.
#include "params/ParameterDecode.h"

namespace paramtest {

using TCopy = TParameterDecode::TCopy;

// The protection codes the tests' controller holds.
inline constexpr std::uint16_t fullCode = 0x1111;
inline constexpr std::uint16_t restrictedCode = 0x2222;

inline int word(int reg)
{
    return reg - 32201;
}

inline TCopy plausibleCopy()
{
    TCopy c{};
    for (const TParameterField& f : TParameterMap::fields())
        c[f.wordIndex()] = static_cast<std::uint16_t>(f.encoding == TEncoding::ratioBy5 ? f.minimum / 5 : f.minimum);
    return c;
}

} // namespace paramtest
