#pragma once
// The parameter decode: the access check that compares the entered password
// code with the controller's codes, and the values of every control of the
// page from the parameter copy. It clears protection bits in the copy as the
// page is filled, and says which controls a restricted user may not change.
#include "params/PageValues.h"
#include "params/Schedules.h"

#include <array>
#include <cstdint>
#include <vector>

enum class TAccess {
    cancelled,  // the prompt was cancelled: nothing is shown
    refused,    // the code matches none of the controller's: the wrong-password notice
    full,
    restricted, // protected parameters are locked
    readOnly,   // the whole page is locked
};

struct TDecodeInput {
    std::uint16_t modelCode = 0;      // 32501 as the display last took it
    std::uint16_t enteredCode = 0;    // CRC-16 of the password typed; 0 read-only; 0xFFFF cancelled
    std::uint16_t fullCode = 0;       // 32510: 0 when the parameters are not protected
    std::uint16_t restrictedCode = 0; // 32511
    std::uint16_t masterCode = 0;     // 32512
    bool fileLoaded = false;          // the copy was just loaded from a file
};

struct TDecodeResult {
    TAccess access = TAccess::cancelled;
    std::uint16_t enteredCode = 0;    // the entered code after the check
    TScheduleValues schedules;
    TPageValues values;               // empty unless full, restricted or read-only
    std::vector<const char*> locked;  // lock targets of the protected words (restricted)
};

class TParameterDecode {
public:
    using TCopy = std::array<std::uint16_t, 120>;
    static constexpr std::uint16_t protectionBit = 0x8000;
    static constexpr std::uint16_t cancelledCode = 0xFFFF;

    static TDecodeResult exibir(TCopy& copy, const TDecodeInput& in);

    // Bit 15 toggled.
    static std::uint16_t Xor_bits(std::uint16_t word) { return word ^ protectionBit; }

    // The value a control shows for a word (protection bit already cleared).
    static TFieldValue decodeField(const TParameterField& field, std::uint16_t word);
};
