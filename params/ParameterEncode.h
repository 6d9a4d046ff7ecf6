#pragma once
// The parameter encode: the page's values back into words 0..64 of the
// parameter copy (registers 32201..32265), the block that "Ok" writes and
// "Salvar" stores. Every bound word leaves with its protection bit clear.
//
// The controller never receives a value the user neither saw nor chose: a
// control that was not decoded for this controller, a list or a choice with
// nothing selected, and an untouched control whose word lay outside its range
// all give back the word as it was read.
#include "params/PageValues.h"

#include <array>
#include <cstdint>

class TParameterEncode {
public:
    using TCopy = std::array<std::uint16_t, 120>;

    static void enviar(TCopy& copy, const TPageValues& page, std::uint16_t modelCode);

    // The word one control gives.
    static std::uint16_t encodeField(const TParameterField& field, const TFieldValue& value);
};
