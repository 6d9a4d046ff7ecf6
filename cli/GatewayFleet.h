#pragma once
// What "r47ctl serve" polls: the fleet's poller on the registry's units, its
// rows and events handed to the gateway's outputs, the registry's reloads
// applied to it (the units that did not change go on as they were), and the
// keys the broker may press written to their units.
#include "cli/GatewayEvent.h"
#include "cli/GatewayRoster.h"
#include "cli/GatewayUnit.h"
#include "fleet/FleetEvent.h"
#include "fleet/FleetPoller.h"
#include "fleet/LinePool.h"

#include <QObject>

class TCtlServe;
class TGatewayLog;

class TGatewayFleet : public QObject {
    Q_OBJECT
public:
    TGatewayFleet(TCtlServe& serve, const TGatewayLog& log, QObject* parent = nullptr);
    ~TGatewayFleet() override;

    TFleetPoller& poller() { return m_poller; }

    // The gateway's row of a unit as the fleet last saw it.
    static TGatewayUnit row(const TGatewayRoster::TEntry& entry, const TFleetUnitStatus& status);
    static TGatewayEvent::TKind eventKind(TFleetEvent::TKind kind);

private:
    void unitsChanged(const TGatewayRoster& roster);
    void pressKey(const QString& slug, std::uint8_t code);

    TCtlServe& m_serve;
    const TGatewayLog& m_log;
    TLinePool m_pool;
    TFleetPoller m_poller{m_pool};
    // Per poller index, the unit as the roster has it.
    std::vector<TGatewayRoster::TEntry> m_entries;
};
