/*
 * Polls the units of one line as a state machine driven by the link's callbacks. pump() picks the
 * next due slot in turn and begins its poll. sendStep() sends that unit's reads one at a time.
 * ownRead() hands each reply back and goes on. onLineIdle resumes either step once other users'
 * requests are done. m_current and m_inFlight are the shared state: at most one slot is being
 * polled, and at most one of its reads is on the wire. While the link is down, due polls are
 * booked as misses, and the reopen timer opens the link again.
 */
#include "fleet/FleetLine.h"

#include "fleet/SharedLine.h"

#include <algorithm>
#include <exception>

TFleetLine::TFleetLine(std::unique_ptr<TLineUser> link, QObject* parent) : QObject(parent), m_link(std::move(link))
{
    m_clock.start();
    m_due.setSingleShot(true);
    connect(&m_due, &QTimer::timeout, this, [this] { pump(); });
    m_reopen.setSingleShot(true);
    connect(&m_reopen, &QTimer::timeout, this, [this] {
        if (m_running && !m_link->isOpen())
            m_link->open();
    });
    // These callbacks are cleared again in the destructor, before m_link itself goes, so nothing
    // the link reports while it is released reaches a half-destroyed line.
    m_link->onReadDone = [this](std::uint8_t unit, std::uint16_t, std::uint16_t, const TLinkOutcome& outcome) {
        ownRead(unit, outcome);
    };
    m_link->onOthersReadDone = [this](std::uint8_t unit, std::uint16_t first, std::uint16_t,
                                      const TLinkOutcome& outcome) { othersRead(unit, first, outcome); };
    // A poll that gave way to other users (m_current set, nothing in flight) continues here; with
    // no poll under way, the next due one starts; with a read in flight, its reply drives the next
    // step.
    m_link->onLineIdle = [this] {
        if (!m_running)
            return;
        if (m_current && !m_inFlight)
            sendStep();
        else if (!m_current)
            pump();
    };
    m_link->onStateChanged = [this](TLinkOpenState state) { stateChanged(state); };
    m_link->onWriteDone = [this](std::uint8_t unit, TWritePurpose purpose, const TLinkOutcome& outcome) {
        if (onWriteDone)
            onWriteDone(unit, purpose, outcome);
    };
}

TFleetLine::~TFleetLine()
{
    m_running = false;
    m_link->onReadDone = nullptr;
    m_link->onOthersReadDone = nullptr;
    m_link->onLineIdle = nullptr;
    m_link->onStateChanged = nullptr;
    m_link->onWriteDone = nullptr;
}

void TFleetLine::write(const TLinkRequest& request)
{
    // A send that throws still gets an outcome: the caller hears notSent through onWriteDone, as
    // it would for any write.
    try {
        m_link->send(request);
    } catch (const std::exception&) {
        TLinkOutcome notSent;
        notSent.kind = TLinkOutcome::TKind::notSent;
        if (onWriteDone)
            onWriteDone(request.unit, request.purpose, notSent);
    }
}

void TFleetLine::add(TFleetUnit& unit)
{
    m_slots.push_back(TSlot{&unit, m_clock.elapsed()});
    // The unit takes the link's present state at once, so its row shows it before any state change
    // is reported.
    unit.setLinkState(m_link->openState());
}

void TFleetLine::start()
{
    m_running = true;
    const qint64 now = m_clock.elapsed();
    // Every slot becomes due now, so each unit is polled as soon as the line allows, then at its
    // own interval.
    for (TSlot& slot : m_slots)
        slot.dueMs = now;
    if (!m_link->isOpen())
        m_link->open();
    pump();
}

void TFleetLine::stop()
{
    m_running = false;
    // Dropping the current poll makes ownRead ignore a reply still on its way.
    m_current.reset();
    m_inFlight = false;
    m_due.stop();
    m_reopen.stop();
    m_link->close();
}

bool TFleetLine::othersWaiting() const
{
    // The shared line's queue holds every user's requests, this link's only its own: e.g. 3 on the
    // line against 1 of ours means two belong to others.
    return m_link->line().pending() > m_link->pending();
}

void TFleetLine::pump()
{
    if (!m_running || m_current || m_slots.empty())
        return;
    const qint64 now = m_clock.elapsed();
    // No timer is armed here: stateChanged calls pump when the link reports open.
    if (m_link->openState() == TLinkOpenState::opening)
        return; // polled once it is open
    if (!m_link->isOpen()) {
        // With the line down, each due slot is moved one interval on and booked as a missed poll.
        // A handler of the change may stop the line, hence the check after each slot.
        for (TSlot& slot : m_slots) {
            if (slot.dueMs > now)
                continue;
            slot.dueMs = now + slot.unit->pollIntervalMs();
            TFleetUnit::TEvents events;
            slot.unit->pollMissed(clock(), events);
            changed(*slot.unit, events);
            if (!m_running)
                return;
        }
        armTimer();
        return;
    }
    // The fleet's own pending requests (a key written through write()) also hold the poll back
    // until the line is idle.
    if (othersWaiting() || m_link->pending() > 0)
        return; // told again when the line is idle
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        // The search starts at m_next: with 3 slots and m_next 2, it checks 2, 0, 1. A slot that
        // is always due therefore cannot starve those after it.
        const std::size_t index = (m_next + i) % m_slots.size();
        TSlot& slot = m_slots[index];
        if (slot.dueMs > now)
            continue;
        // Due time is set when a poll begins, so the interval runs from one poll's start to the
        // next.
        slot.dueMs = now + slot.unit->pollIntervalMs();
        m_current = index;
        slot.unit->beginPoll();
        sendStep();
        return;
    }
    armTimer();
}

void TFleetLine::sendStep()
{
    while (m_running && m_current && !m_inFlight) {
        TFleetUnit& unit = *m_slots[*m_current].unit;
        const std::optional<TLinkRequest> request = unit.nextRequest();
        if (!request) {
            // No more reads: the poll is over, and the turn passes to the following slot.
            m_next = (*m_current + 1) % m_slots.size();
            m_current.reset();
            pump();
            return;
        }
        // Checked before every read, not only the first, so another user's request waits for at
        // most one fleet read.
        if (othersWaiting())
            return; // the line is someone else's first; onLineIdle goes on
        // Set before send, because send may report the outcome synchronously through onReadDone,
        // and ownRead accepts it only while m_inFlight is true.
        m_inFlight = true;
        try {
            // An outcome told at once (a read the link would not queue) has
            // already moved the poll on when this returns.
            m_link->send(*request);
            return;
        } catch (const std::exception&) {
            // The link could not take it (a serial port that just went): not sent.
            m_inFlight = false;
            TLinkOutcome notSent;
            notSent.kind = TLinkOutcome::TKind::notSent;
            TFleetUnit::TEvents events;
            // A failed read ends the unit's poll, so the loop's next nextRequest() yields nothing
            // and the turn moves on.
            unit.pollRead(notSent, clock(), events);
            changed(unit, events);
        }
    }
}

void TFleetLine::ownRead(std::uint8_t unit, const TLinkOutcome& outcome)
{
    // Replies with no fleet read in flight (after stop, for instance) or for another address are
    // not this poll's and are dropped.
    if (!m_current || !m_inFlight)
        return;
    TFleetUnit& current = *m_slots[*m_current].unit;
    if (current.address() != unit)
        return;
    m_inFlight = false;
    TFleetUnit::TEvents events;
    current.pollRead(outcome, clock(), events);
    changed(current, events);
    sendStep();
}

void TFleetLine::othersRead(std::uint8_t unit, std::uint16_t first, const TLinkOutcome& outcome)
{
    const qint64 now = m_clock.elapsed();
    for (TSlot& slot : m_slots) {
        if (slot.unit->address() != unit)
            continue;
        TFleetUnit::TEvents events;
        // observed() returns true only for a stored live block. The slot's next poll then falls at
        // least one interval from now, and is never moved earlier than it already was.
        if (slot.unit->observed(first, outcome, clock(), events))
            slot.dueMs = std::max(slot.dueMs, now + slot.unit->pollIntervalMs());
        changed(*slot.unit, events);
    }
}

void TFleetLine::stateChanged(TLinkOpenState state)
{
    for (TSlot& slot : m_slots) {
        // Every unit's row follows the link's state even while the line is stopped; polling reacts
        // only while running.
        slot.unit->setLinkState(state);
        changed(*slot.unit, {});
    }
    if (!m_running)
        return;
    if (state == TLinkOpenState::open) {
        m_reopen.stop();
        pump();
    } else if (state == TLinkOpenState::failed || state == TLinkOpenState::closed) {
        // A reopen already pending is not restarted, so repeated failures do not keep pushing the
        // reopen later. armTimer keeps due polls counted as misses meanwhile.
        if (!m_reopen.isActive())
            m_reopen.start(m_reopenAfterMs);
        armTimer();
    }
}

void TFleetLine::armTimer()
{
    if (!m_running || m_slots.empty())
        return;
    const auto earliest = std::min_element(m_slots.begin(), m_slots.end(),
                                           [](const TSlot& a, const TSlot& b) { return a.dueMs < b.dueMs; });
    // Fires at the earliest due slot: due at 12000 with the clock at 10500 waits 1500 ms. An
    // overdue slot gives 0.
    m_due.start(static_cast<int>(std::max<qint64>(0, earliest->dueMs - m_clock.elapsed())));
}

void TFleetLine::changed(TFleetUnit& unit, const TFleetUnit::TEvents& events)
{
    if (onUnitChanged)
        onUnitChanged(unit, events);
}
