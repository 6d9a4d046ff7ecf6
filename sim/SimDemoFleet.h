#pragma once
// A small simulated fleet for the demonstration: three units on one line
// behind one gateway (one of them in alarm) besides the demonstration's own
// controller, which keeps its port. A newcomer sees the fleet overview, its
// alarm and its two lines without any hardware.
#include "sim/SimLine.h"
#include "sim/SimTcpServer.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TSimDemoFleet {
public:
    struct TMember {
        QString name;
        quint16 port = 0;
        std::uint8_t unit = 1;
    };

    TSimDemoFleet();
    ~TSimDemoFleet();
    TSimDemoFleet(const TSimDemoFleet&) = delete;
    TSimDemoFleet& operator=(const TSimDemoFleet&) = delete;

    // Starts the shared line's gateway on a free loopback port; false with
    // the server's reason when it cannot listen.
    bool start(QString* error);
    // The fleet's units, the demonstration's own controller (at ownPort, unit 1) first.
    std::vector<TMember> members(quint16 ownPort) const;
    TSimLine& line() { return m_line; }

private:
    TSimLine m_line;
    std::unique_ptr<TSimTcpServer> m_server;
};
