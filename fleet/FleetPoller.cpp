/*
 * Builds the units and lines for a member list and routes their callbacks. buildLines() groups
 * units by the pool's line key, making one TFleetLine per key and wiring its clock, row changes
 * and key outcomes back here. m_index and m_lineOf map each unit to its row and to its line. Each
 * event a row change carries is stamped, logged, notified and passed on. Pressed keys wait in
 * m_keys until their line reports the write's outcome.
 */
#include "fleet/FleetPoller.h"

#include "fleet/AlarmNotifier.h"
#include "fleet/FleetLine.h"
#include "fleet/FleetUnit.h"
#include "fleet/LinePool.h"
#include "fleet/LinkAddress.h"
#include "link/ControllerRegisters.h"

#include <algorithm>

namespace R = ControllerRegisters;

#include <map>

TFleetPoller::TFleetPoller(TLinePool& pool, QObject* parent) : QObject(parent), m_pool(pool) {}

TFleetPoller::~TFleetPoller()
{
    // The lines go first, while the units they point at still exist.
    m_lines.clear();
}

void TFleetPoller::setMembers(const std::vector<TFleetMember>& members)
{
    // Stopped first, so no line polls a unit about to be freed. Every unit is new, so rows and
    // counters start over.
    stop();
    m_lines.clear();
    m_lineOf.clear();
    m_keys.clear();
    m_index.clear();
    m_units.clear();
    for (const TFleetMember& member : members)
        m_units.push_back(std::make_unique<TFleetUnit>(member, m_defaultIntervalMs));
    buildLines();
}

namespace {
// Members match only when name, address, interval, line (by its address text) and reply timeout
// are all equal. A unit's interval is fixed when it is made, so any change needs a fresh unit.
bool sameMember(const TFleetMember& a, const TFleetMember& b)
{
    return a.name == b.name && a.unit == b.unit && a.pollIntervalMs == b.pollIntervalMs &&
           TLinkAddress::text(a.link) == TLinkAddress::text(b.link) && a.link.replyTimeoutMs == b.link.replyTimeoutMs;
}
} // namespace

void TFleetPoller::reload(const std::vector<TFleetMember>& members)
{
    std::vector<std::unique_ptr<TFleetUnit>> before = std::move(m_units);
    std::vector<std::unique_ptr<TFleetLine>> oldLines = std::move(m_lines);
    m_units.clear();
    m_lines.clear();
    m_lineOf.clear();
    m_keys.clear();
    m_index.clear();
    for (const TFleetMember& member : members) {
        // A kept unit is moved out of before, leaving a null there. Two identical members
        // therefore cannot take the same unit: the second gets a fresh one.
        const auto kept = std::find_if(before.begin(), before.end(), [&member](const auto& unit) {
            return unit && sameMember(unit->member(), member);
        });
        if (kept != before.end())
            m_units.push_back(std::move(*kept));
        else
            m_units.push_back(std::make_unique<TFleetUnit>(member, m_defaultIntervalMs));
    }
    // The new lines take their users before the old ones let go, so a line
    // that stays in use is never closed in between.
    buildLines();
    if (m_running)
        for (const auto& line : m_lines)
            line->start();
    // The old lines go before the old units they may still point at.
    oldLines.clear();
    before.clear();
}

void TFleetPoller::buildLines()
{
    std::map<QString, TFleetLine*> byKey;
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        TFleetUnit& unit = *m_units[i];
        const TFleetMember& member = unit.member();
        m_index[&unit] = i;
        // The reference into byKey lets the first unit on a key create the line, and later units
        // with the same key join it.
        TFleetLine*& line = byKey[TLinePool::lineKey(member.link)];
        if (!line) {
            // The pool is asked for the link with the address of the first unit found on that key.
            m_lines.push_back(std::make_unique<TFleetLine>(m_pool.acquire(member.link, member.unit)));
            line = m_lines.back().get();
            line->clock = [this] { return clock(); };
            if (m_reopenAfterMs > 0)
                line->setReopenAfterMs(m_reopenAfterMs);
            line->onUnitChanged = [this](TFleetUnit& u, const std::vector<TFleetEvent::TKind>& events) {
                unitChanged(u, events);
            };
            TFleetLine* self = line;
            // self ties the write's outcome to this line, which keyDone matches against m_keys.
            line->onWriteDone = [this, self](std::uint8_t address, TWritePurpose purpose, const TLinkOutcome& outcome) {
                if (purpose == TWritePurpose::key)
                    keyDone(*self, address, outcome);
            };
        }
        line->add(unit);
        m_lineOf[&unit] = line;
    }
}

bool TFleetPoller::pressKey(std::size_t index, std::uint8_t code)
{
    if (index >= m_units.size())
        return false;
    const TFleetUnit& unit = *m_units[index];
    TFleetLine* line = m_lineOf.at(&unit);
    // Recorded before the write, because write() may report the outcome at once (a send that
    // throws), and keyDone must find the entry.
    m_keys.emplace_back(line, unit.address(), code, index);
    line->write(TLinkRequest::writeSingle(unit.address(), R::keyCode, code, TWritePurpose::key));
    return true;
}

void TFleetPoller::keyDone(TFleetLine& line, std::uint8_t address, const TLinkOutcome& outcome)
{
    // The earliest pending key for this line and address is taken as the one that ended.
    const auto it = std::find_if(m_keys.begin(), m_keys.end(), [&](const auto& key) {
        return std::get<0>(key) == &line && std::get<1>(key) == address;
    });
    if (it == m_keys.end())
        return; // not a key this poller sent
    const std::uint8_t code = std::get<2>(*it);
    const std::size_t index = std::get<3>(*it);
    m_keys.erase(it);
    if (onKeyDone)
        onKeyDone(index, code, outcome);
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
    // at() throws for an index past the rows.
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
        // Name and state line are taken after the read that raised the event, so the event carries
        // the text that caused it.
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
