#include "fleet/FleetPoller.h"

#include "fleet/AlarmNotifier.h"
#include "fleet/FleetLine.h"
#include "fleet/FleetUnit.h"
#include "fleet/LinePool.h"

#include <map>

TFleetPoller::TFleetPoller(TLinePool& pool, QObject* parent) : QObject(parent), m_pool(pool) {}

TFleetPoller::~TFleetPoller()
{
    m_lines.clear();
}

void TFleetPoller::setMembers(const std::vector<TFleetMember>& members)
{
    stop();
    m_lines.clear();
    m_index.clear();
    m_units.clear();
    std::map<QString, TFleetLine*> byKey;
    for (const TFleetMember& member : members) {
        m_units.push_back(std::make_unique<TFleetUnit>(member, m_defaultIntervalMs));
        TFleetUnit& unit = *m_units.back();
        m_index[&unit] = m_units.size() - 1;
        const QString key = TLinePool::lineKey(member.link);
        TFleetLine*& line = byKey[key];
        if (!line) {
            m_lines.push_back(std::make_unique<TFleetLine>(m_pool.acquire(member.link, member.unit)));
            line = m_lines.back().get();
            line->clock = [this] { return clock(); };
            if (m_reopenAfterMs > 0)
                line->setReopenAfterMs(m_reopenAfterMs);
            line->onUnitChanged = [this](TFleetUnit& u, const std::vector<TFleetEvent::TKind>& events) {
                unitChanged(u, events);
            };
        }
        line->add(unit);
    }
}

void TFleetPoller::setReopenAfterMs(int ms)
{
    m_reopenAfterMs = ms;
    for (const auto& line : m_lines)
        line->setReopenAfterMs(ms);
}

void TFleetPoller::start()
{
    m_running = true;
    for (const auto& line : m_lines)
        line->start();
}

void TFleetPoller::stop()
{
    m_running = false;
    for (const auto& line : m_lines)
        line->stop();
}

const TFleetUnitStatus& TFleetPoller::status(std::size_t index) const
{
    return m_units.at(index)->status();
}

std::vector<TFleetUnitStatus> TFleetPoller::statuses() const
{
    std::vector<TFleetUnitStatus> rows;
    rows.reserve(m_units.size());
    for (const auto& unit : m_units)
        rows.push_back(unit->status());
    return rows;
}

void TFleetPoller::unitChanged(TFleetUnit& unit, const std::vector<TFleetEvent::TKind>& events)
{
    for (const TFleetEvent::TKind kind : events) {
        TFleetEvent event;
        event.time = clock();
        event.unit = unit.status().name;
        event.kind = kind;
        event.stateText = unit.status().stateText;
        m_log.add(event);
        if (m_notifier)
            m_notifier->notify(event);
        if (onEvent)
            onEvent(event);
    }
    if (onUnitChanged)
        if (const auto it = m_index.find(&unit); it != m_index.end())
            onUnitChanged(it->second);
}
