/*
 * Connects the gateway server to the fleet poller. A roster change from TCtlServe rebuilds
 * m_entries and reloads the poller with the matching members. Status changes and events from the
 * poller go back to TCtlServe with the unit's slug, and key presses from the server reach the
 * poller by slug with the outcome logged. m_entries follows the poller's members index by index,
 * so an index from the poller picks an entry. The destructor clears every callback it installed,
 * so neither object calls into this one once it is gone.
 */
#include "cli/GatewayFleet.h"

#include "cli/CtlServe.h"
#include "cli/GatewayLog.h"
#include "fleet/UnitRegistry.h"

TGatewayFleet::TGatewayFleet(TCtlServe& serve, const TGatewayLog& log, QObject* parent)
    : QObject(parent), m_serve(serve), m_log(log)
{
    m_serve.onUnitsChanged = [this](const TGatewayRoster::TChanges&, const TGatewayRoster& roster) {
        unitsChanged(roster);
    };
    m_serve.pressKey = [this](const QString& slug, std::uint8_t code) { pressKey(slug, code); };
    m_poller.onUnitChanged = [this](std::size_t index) {
        // An index at or past the end of m_entries is dropped, so no row is sent for it.
        if (index < m_entries.size())
            m_serve.unitUpdated(row(m_entries[index], m_poller.status(index)));
    };
    m_poller.onEvent = [this](const TFleetEvent& event) {
        // Events are matched to an entry by unit name, and the first match is used. An event with
        // no match is dropped.
        for (const TGatewayRoster::TEntry& entry : m_entries) {
            if (entry.unit.name != event.unit)
                continue;
            TGatewayEvent out;
            out.time = event.time;
            out.slug = entry.slug;
            out.unitName = event.unit;
            out.kind = eventKind(event.kind);
            out.stateText = event.stateText;
            m_serve.unitEvent(out);
            return;
        }
    };
    m_poller.onKeyDone = [this](std::size_t index, std::uint8_t code, const TLinkOutcome& outcome) {
        // A key result whose index is past the end is logged under "?".
        const QString slug = index < m_entries.size() ? m_entries[index].slug : QStringLiteral("?");
        if (outcome.ok())
            m_log.info(QStringLiteral("%1: key %2 written").arg(slug).arg(code));
        else
            m_log.warning(QStringLiteral("%1: key %2 not written: %3")
                              .arg(slug)
                              .arg(code)
                              .arg(TControllerLink::describe(outcome)));
    };
}

TGatewayFleet::~TGatewayFleet()
{
    m_serve.onUnitsChanged = nullptr;
    m_serve.pressKey = nullptr;
    m_poller.onUnitChanged = nullptr;
    m_poller.onEvent = nullptr;
    m_poller.onKeyDone = nullptr;
}

TGatewayEvent::TKind TGatewayFleet::eventKind(TFleetEvent::TKind kind)
{
    switch (kind) {
    case TFleetEvent::TKind::alarmRaised: return TGatewayEvent::TKind::alarmEntered;
    case TFleetEvent::TKind::alarmCleared: return TGatewayEvent::TKind::alarmCleared;
    case TFleetEvent::TKind::wentSilent: return TGatewayEvent::TKind::silent;
    case TFleetEvent::TKind::cameBack: return TGatewayEvent::TKind::back;
    }
    // Reached only by a value outside the four listed kinds.
    return TGatewayEvent::TKind::silent;
}

TGatewayUnit TGatewayFleet::row(const TGatewayRoster::TEntry& entry, const TFleetUnitStatus& status)
{
    TGatewayUnit unit = TCtlServe::rowOf(entry);
    // A unit counts as up only when its link is open, it is not silent and it has values.
    unit.up = status.linkState == TLinkOpenState::open && !status.silent && status.hasValues;
    unit.live = status.liveBlock;
    unit.status = status.statusBlock;
    unit.lastReply = status.lastValidReply;
    unit.requests = status.counters.requests;
    unit.timeouts = status.counters.timeouts;
    unit.crcErrors = status.counters.invalid;
    unit.exceptions = status.counters.exceptions;
    return unit;
}

void TGatewayFleet::unitsChanged(const TGatewayRoster& roster)
{
    std::vector<TFleetMember> members;
    // Entries are kept only with their member, so both lists stay in the same order and index i
    // means the same unit in each.
    m_entries.clear();
    for (const TGatewayRoster::TEntry& entry : roster.entries()) {
        auto member = TUnitRegistry::fleetMember(entry.unit);
        if (!member)
            continue; // the registry's check refuses such a unit before it gets here
        members.push_back(std::move(*member));
        m_entries.push_back(entry);
    }
    m_poller.reload(members);
    // The poller is started on the first roster only; later rosters just reload it.
    if (!m_poller.running())
        m_poller.start();
}

void TGatewayFleet::pressKey(const QString& slug, std::uint8_t code)
{
    // The slug is searched linearly. An unknown slug is logged rather than sent.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].slug == slug) {
            m_poller.pressKey(i, code);
            return;
        }
    m_log.warning(QStringLiteral("%1: no such unit for a key").arg(slug));
}
