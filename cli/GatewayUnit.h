#pragma once
// One unit as the gateway publishes it: who it is, where it hangs, whether it
// answers, its last two register blocks and its line's counters. The fleet's
// poller fills it; the MQTT and Prometheus outputs only read it, so neither
// needs a session or a link to be tested.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

struct TGatewayUnit {
    QString name;  // as the registry names it
    QString slug;  // its name in topics (TGatewayRoster::slug)
    QString link;  // the line, as the registry writes it: "tcp://127.0.0.1:5905"
    std::uint8_t address = 1;
    // The registry lets the gateway press this unit's panel keys.
    bool keys = false;

    bool up = false;
    // Registers 32101..32150 and 32501..32509 (the status without the password
    // codes, which never leave the gateway) as last read; empty until read.
    std::vector<std::uint16_t> live;
    std::vector<std::uint16_t> status;
    QDateTime lastReply; // invalid until the first valid reply

    std::uint64_t requests = 0;
    std::uint64_t timeouts = 0;
    std::uint64_t crcErrors = 0;
    std::uint64_t exceptions = 0;

    // Both blocks are whole: the state and the measurements can be decoded.
    bool hasBlocks() const { return live.size() == 50 && status.size() >= 9; }
};
