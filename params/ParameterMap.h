#pragma once
// The controller's parameter block as data: every bound register with its
// control, encoding, range and caption, the group boxes of the page, the
// lists' items, the auxiliary inputs' buttons and which captions turn red
// when a control is locked.
#include "params/ParameterField.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct TParameterGroup {
    const char* name;    // objectName of the group box
    const char* caption; // its caption (UTF-8), spaces included
};

// A control (or group) that can be locked, with the caption elements that
// show its state in colour.
struct TMarkingRow {
    const char* control;
    std::vector<const char*> captions;
};

class TParameterMap {
public:
    static constexpr std::uint16_t firstRegister = 32201;
    static constexpr int writtenWords = 65;     // 32201..32265
    static constexpr int meaningfulWords = 80;  // 32201..32280
    static constexpr int inputCount = 6;
    static constexpr int functionCount = 11;    // function values 0..10

    // Every bound register in register order; 32214 has two rows (basic and synchronising).
    static std::span<const TParameterField> fields();
    static const TParameterField* field(const char* control);
    static int fieldIndex(const char* control);

    static std::span<const TParameterGroup> groups();
    static const char* groupCaption(const char* name);

    // The marking rows: every lockable control of the page and its captions.
    static const std::vector<TMarkingRow>& markingRows();
    // Lockable by the read-only lock but without a caption of their own.
    static std::span<const char* const> uncaptionedLocks();

    // Auxiliary inputs, n = 1..6.
    static const char* inputGroup(int input);               // e1..e5, GroupBox5
    static const char* functionButton(int input, int value); // ea10..ea1a ...
    static const char* senseButton(int input, bool open);    // ativ_ea10 (open) / ativ_ea11
    static const char* delayLabel(int input);                // Label6..Label10, _ea6
    static const char* delayBox(int input);                  // atraso_ea1..atraso_ea6
    static const char* functionCaption(int value);
    static std::uint16_t functionRegister(int input) { return static_cast<std::uint16_t>(32222 + 3 * (input - 1)); }

    // Engine type buttons tmotor1..3 and their captions.
    static const char* engineButton(int value);
    static const char* engineCaption(int value);

    // Output groups GroupBox19.. for saida1..saida6.
    static const char* outputGroup(int output);
};
