#pragma once
// The controller's parameter block against a .par file, parameter by
// parameter, and the block "params set" writes: the words the controller
// holds, with only the changes the file asks for and the access level allows.
// A word the file does not change, and a word no parameter is bound to, leaves
// exactly as it was read, protection bit included: a protection mark never
// vanishes because another parameter changed. A changed parameter is encoded
// as the window's "Ok" encodes it, without a protection bit, so its own mark
// goes; the listing says so before anything is written.
#include "params/ParameterDecode.h"

#include <QJsonArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct TParameterChange {
    const TParameterField* field = nullptr; // nullptr: a word no parameter is bound to
    std::uint16_t registerNumber = 0;
    std::uint16_t controllerWord = 0;       // protection bit cleared
    std::uint16_t fileWord = 0;             // protection bit cleared
    bool controllerProtected = false;       // the controller's word carries the protection bit
    bool protectionCleared = false;         // the block written drops that bit (a change accepted)
    QString refusal;                        // why it is not written; empty when it is
};

class TParameterPlan {
public:
    using TCopy = std::array<std::uint16_t, 120>;
    using TBlock = std::array<std::uint16_t, 65>;

    // Every written word (32201..32265) where the file differs from the controller.
    static std::vector<TParameterChange> differences(const TCopy& controller, const TCopy& file,
                                                     std::uint16_t modelCode);

    struct TSetPlan {
        std::vector<TParameterChange> changes; // written, and refused with their reasons
        TBlock block{};                        // the 65 words to write at 20201
        int accepted() const;
        int refused() const;
        int protectionCleared() const;
    };
    // 'controller' is the block as read; 'access' and 'enteredCode' come from
    // the parameter password. Words without a parameter are never written.
    static TSetPlan plan(const TCopy& controller, const TCopy& file, const TDecodeInput& access);

    // Registers whose read-back differs from what was written: a value (the
    // low 15 bits) not taken, or a protection mark that was written and is gone.
    static std::vector<std::uint16_t> mismatches(const TBlock& written, const std::vector<std::uint16_t>& readBack);
    // Registers written without their protection bit that read back with it:
    // the controller keeps a lock of its own, which is no failure of the write.
    static std::vector<std::uint16_t> marksKept(const TBlock& written, const std::vector<std::uint16_t>& readBack);

    // One parameter's value in words ("60.0", "Sim", "Partida remota com carga").
    static QString valueText(const TParameterField& field, std::uint16_t word);
    static QString rangeText(const TParameterField& field);
    static QString caption(const TParameterField& field);
    static QString describe(const TParameterChange& change);

    // Every parameter of a block, for "params show" and "params get --json";
    // with the controller's model code, only the parameters that model has.
    static QJsonArray listing(const TCopy& copy, std::optional<std::uint16_t> modelCode = std::nullopt);
    // A numeric parameter's value in the unit of its caption (tenths as
    // hertz, a CT ratio as the primary current); nothing for lists and choices.
    static std::optional<double> number(const TParameterField& field, std::uint16_t word);
    static QString listingText(const TCopy& copy);
};
