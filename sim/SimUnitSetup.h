#pragma once
#include "sim/SimFaults.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class TSimController;

// How one simulated unit is set up: its address, model, passwords, scenario
// and faults, as r47sim takes them from its options or from a unit file.
struct TSimUnitSetup {
    std::uint8_t address = 1;
    std::uint16_t modelCode = 2;           // 2 R47 Pmo, 4 R47 Solvane
    QString communicationPassword;
    QStringList parameterPasswords;        // full, restricted, master; at most three
    std::vector<std::uint16_t> protectedRegisters;
    bool mainsFailureCycle = false;
    TSimFaults faults;

    // Gives a controller this set-up (its clock is left alone).
    void applyTo(TSimController& controller) const;

    // A unit file: JSON, for example
    //   {"units": [{"unit": 1},
    //              {"unit": 7, "model": 4, "commPassword": "abc",
    //               "paramPasswords": ["full", "restricted", "master"],
    //               "protect": [32201], "mainsFailureCycle": true,
    //               "faults": {"noReply": true}}]}
    // Fault names: noReply, badCrc, wrongAddress, echo (true/false),
    // exceptionCode, delayMs (numbers). Returns the units, or nullopt with
    // `error` saying what is wrong (unknown keys are errors, so a typing
    // mistake does not pass silently).
    static std::optional<std::vector<TSimUnitSetup>> parseFile(const QByteArray& json, QString& error);
};
