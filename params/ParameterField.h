#pragma once
// One row of the parameter map: a register of the parameter block, the control
// that shows it and how its word is read and written. The decode, the encode,
// the marking, the page builder and the file listing all read the same rows,
// so a control and its register are written down once.
#include <cstdint>
#include <span>

enum class TEncoding : std::uint8_t {
    integer,    // the word is the value in the caption's unit
    tenths,     // the word is the value x 10 (hertz)
    ratioBy5,   // the word is the ratio / 5; the control shows word x 5
    listIndex,  // 0-based item of a drop-down list
    flag,       // 1 ticked, anything else not ticked
    function,   // auxiliary input function, one radio button of 0..10
    sense,      // auxiliary input contact: 1 "Abrir para ativar", else "Fechar para ativar"
    engineType, // one radio button of 1..3
};

// Which controllers carry the register with this meaning.
enum class TModelScope : std::uint8_t {
    any,
    basic,         // model code below 3
    synchronising, // model code 3 or more
};

struct TParameterField {
    const char* control;          // objectName of the control (choices: prefix of their buttons)
    std::uint16_t registerNumber; // 32201..32265
    TEncoding encoding;
    int minimum;                  // range as the control holds it (tenths: in tenths)
    int maximum;
    int step;
    const char* caption;          // objectName of the caption element, or nullptr
    const char* captionText;      // its text (UTF-8), or nullptr
    const char* group;            // objectName of the group box holding the control
    TModelScope scope;
    int input;                    // auxiliary input 1..6, 0 for other registers
    const char* lockTarget;       // disabled under restricted access when the word is protected; nullptr: none
    std::span<const char* const> items; // list items (UTF-8), for listIndex
    const char* unit;             // unit of a number ("V", "s", "Hz"; "1" a pure count), nullptr when not known

    int wordIndex() const { return registerNumber - 32201; }
    bool appliesTo(std::uint16_t modelCode) const
    {
        return scope == TModelScope::any || (scope == TModelScope::synchronising) == (modelCode >= 3);
    }
};
