#pragma once
// The controller's parameter block against a .par file, parameter by
// parameter, and the block "params set" writes: the words the controller
// holds, with only the changes the file asks for and the access level allows.
// A word the user did not ask to change leaves exactly as it was read (its
// protection bit aside, which the controller keeps itself).
#include "params/ParameterDecode.h"

#include <QJsonArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

struct TParameterChange {
    const TParameterField* field = nullptr; // nullptr: a word no parameter is bound to
    std::uint16_t registerNumber = 0;
    std::uint16_t controllerWord = 0;       // protection bit cleared
    std::uint16_t fileWord = 0;             // protection bit cleared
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
    };
    // 'controller' is the block as read; 'access' and 'enteredCode' come from
    // the parameter password. Words without a parameter are never written.
    static TSetPlan plan(const TCopy& controller, const TCopy& file, const TDecodeInput& access);

    // Registers whose read-back differs from what was written.
    static std::vector<std::uint16_t> mismatches(const TBlock& written, const std::vector<std::uint16_t>& readBack);

    // One parameter's value in words ("60.0", "Sim", "Partida remota com carga").
    static QString valueText(const TParameterField& field, std::uint16_t word);
    static QString rangeText(const TParameterField& field);
    static QString caption(const TParameterField& field);
    static QString describe(const TParameterChange& change);

    // Every parameter of a block, for "params show" and "params get --json".
    static QJsonArray listing(const TCopy& copy);
    static QString listingText(const TCopy& copy);
};
