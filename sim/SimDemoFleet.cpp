/*
 * Builds the demonstration fleet: one line with units 1 to 3, each set to the current local time,
 * unit 2 holding a shutdown alarm and unit 3 running the mains-failure cycle. start() puts a TCP
 * gateway for that line on a free loopback port, and members() lists the shared units at that port
 * after the demonstration's own controller.
 */
#include "sim/SimDemoFleet.h"

#include "sim/SimController.h"

#include <QDateTime>
#include <QHostAddress>

namespace {
// A shutdown alarm (the red lamp): the unit stands stopped and shows it.
constexpr std::uint16_t demoAlarmCode = 3; // "  Alta Temperatura  "
} // namespace

TSimDemoFleet::TSimDemoFleet()
{
    const QDateTime now = QDateTime::currentDateTime();
    for (std::uint8_t address : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}}) {
        TSimController* unit = m_line.addUnit(address);
        unit->setClock(now);
    }
    m_line.unit(2)->raiseAlarm(demoAlarmCode);
    m_line.unit(3)->setMainsFailureCycle(true);
}

TSimDemoFleet::~TSimDemoFleet() = default;

bool TSimDemoFleet::start(QString* error)
{
    m_server = std::make_unique<TSimTcpServer>(m_line);
    if (m_server->listen(QHostAddress::LocalHost, 0))
        return true;
    if (error)
        *error = m_server->errorString();
    // The server is released after a failed listen, so members() reports port 0 again.
    m_server.reset();
    return false;
}

std::vector<TSimDemoFleet::TMember> TSimDemoFleet::members(quint16 ownPort) const
{
    // Before a successful start the shared members carry port 0.
    const quint16 shared = m_server ? m_server->serverPort() : 0;
    return {{QStringLiteral("Demonstração"), ownPort, 1},
            {QStringLiteral("Hospital Norte"), shared, 1},
            {QStringLiteral("Hospital Sul"), shared, 2},
            {QStringLiteral("Torre 3"), shared, 3}};
}
