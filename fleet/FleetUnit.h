#pragma once
// One unit of the fleet, without a window or a timer: its poll (the status
// block, then the live block), what the replies make of its row, the count
// of polls in a row without a valid reply that makes it silent, and the
// events its row's changes raise. The line's scheduler decides when it is
// polled; this decides what each outcome means, so both are tested apart.
#include "fleet/FleetEvent.h"
#include "fleet/FleetMember.h"
#include "fleet/FleetUnitStatus.h"
#include "link/ControllerLink.h"
#include "link/ReplyWatchdog.h"

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class TFleetUnit {
public:
    using TEvents = std::vector<TFleetEvent::TKind>;

    TFleetUnit(const TFleetMember& member, int defaultPollIntervalMs);

    const TFleetMember& member() const { return m_member; }
    std::uint8_t address() const { return m_member.unit; }
    int pollIntervalMs() const { return m_intervalMs; }
    const TFleetUnitStatus& status() const { return m_status; }
    void setLinkState(TLinkOpenState state) { m_status.linkState = state; }

    // A poll starts: nextRequest() is its status read.
    void beginPoll();
    bool polling() const { return m_step != TStep::idle; }
    // The read the poll makes next; nothing once it has ended.
    std::optional<TLinkRequest> nextRequest() const;
    // The outcome of the read nextRequest() gave. A poll whose status read
    // gets no valid reply ends there: the live read would only cost the line
    // another time-out.
    void pollRead(const TLinkOutcome& outcome, const QDateTime& now, TEvents& events);
    // A poll that could not be made (its line is not open): one without a valid reply.
    void pollMissed(const QDateTime& now, TEvents& events);
    // A read of this unit that another user of the line made (the panel's
    // session): its values are as good as the fleet's own, and its failures
    // count as the unit's. True when it brought the live block, so the
    // fleet's own poll of the unit is not due yet.
    bool observed(std::uint16_t first, const TLinkOutcome& outcome, const QDateTime& now, TEvents& events);

private:
    enum class TStep : std::uint8_t { idle, status, live };

    void count(const TLinkOutcome& outcome);
    // Stores a read's words by the block they begin at; false for a block it does not keep.
    bool store(std::uint16_t first, std::span<const std::uint16_t> words, TEvents& events);
    void storeStatus(std::span<const std::uint16_t> words);
    void storeLive(std::span<const std::uint16_t> words, TEvents& events);
    void validReply(const QDateTime& now, TEvents& events);
    void noValidReply(std::uint8_t exceptionCode, const QDateTime& now, TEvents& events);
    void endPoll(const QDateTime& now, TEvents& events);

    TFleetMember m_member;
    int m_intervalMs;
    TFleetUnitStatus m_status;
    TReplyWatchdog m_watchdog;
    TStep m_step = TStep::idle;
    bool m_pollAnswered = false;
    std::uint8_t m_pollException = 0;
};
