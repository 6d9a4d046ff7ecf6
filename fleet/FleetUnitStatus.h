#pragma once
// One unit as the overview and the gateway show it: a plain row, rewritten
// by the fleet after every poll. Measurements are in their units (V, A, Hz,
// kW, h); none of them means anything before hasValues.
#include "link/ControllerLink.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// What the fleet asked of a unit and how it went, for the gateway's metrics.
struct TFleetCounters {
    std::uint64_t requests = 0;   // reads sent
    std::uint64_t answered = 0;   // reads answered with values
    std::uint64_t timeouts = 0;   // nothing valid in time
    std::uint64_t invalid = 0;    // damaged replies (bad CRC, wrong shape)
    std::uint64_t foreign = 0;    // well-formed replies from another unit
    std::uint64_t exceptions = 0; // refused with an exception
    std::uint64_t notSent = 0;    // never left (the line was not open)
    bool operator==(const TFleetCounters&) const = default;
};

struct TFleetUnitStatus {
    QString name;
    std::uint8_t unit = 1;
    QString where; // the line: "127.0.0.1:5905", "/dev/ttyUSB0"
    TLinkOpenState linkState = TLinkOpenState::closed;
    // Three polls in a row without a valid reply: the values are old.
    bool silent = false;

    bool hasValues = false; // a live block has been read
    QString stateText;      // the display's state line, trimmed ("Rede Alimentando")
    std::uint16_t stateCode = 0;
    QString modeText;       // "Automatico", "Manual", "Inibido", or empty before a mode bit
    std::uint8_t modeCode = 0;
    bool alarm = false;     // the red alarm lamp: a shutdown alarm
    bool warning = false;   // the amber lamp: a warning
    std::array<int, 3> mainsVoltage{};     // R-N, S-N, T-N
    std::array<int, 3> generatorVoltage{}; // U-N, V-N, W-N
    double generatorFrequency = 0;
    std::array<int, 3> loadCurrent{};      // L1, L2, L3
    double totalKw = 0;
    double batteryVoltage = 0;
    double hourMeter = 0; // hours; kept while the engine cools down (the word counts seconds then)
    int hoursToMaintenance = 0;
    QString nextMaintenance; // the display's maintenance line: "14/09/26 ou Hr=00150"
    QDateTime lastValidReply;

    std::uint16_t modelCode = 0; // 2 R47 Pmo, 4 R47 Solvane (0: no status yet)
    std::uint16_t seriesNumber = 0;
    TFleetCounters counters;
    // The blocks as last read (registers 32101..32150 and 32501..32509; empty
    // until read), for the gateway's state, which decodes them as r47ctl does.
    std::vector<std::uint16_t> liveBlock;
    std::vector<std::uint16_t> statusBlock;

    // Worth the operator's eye first: in alarm, silent, or its line down.
    bool needsAttention() const
    {
        return alarm || silent || linkState == TLinkOpenState::failed;
    }
};
