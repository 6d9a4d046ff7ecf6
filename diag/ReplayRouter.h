#pragma once
// Turns recorded events back into what the live link would have handed the
// window. Over TCP the link hands on raw reads, so a replayed read request
// and the bytes heard go in as they were, to be reassembled as the live link
// does (TReplayOutcomes). The serial master instead hands on one outcome per request, so
// here each frame heard is paired with the request before it: a valid read
// reply gives its words, a broken or refused one (or none) a failure. A frame
// from another unit is passed over, as the master keeps listening after it.
// Our request heard back is passed over when the master was set up for the
// echo, and fails the request when it was not, as the master did.
// A TCP time-out event does not say whose it was: the router follows the
// requests still waiting (with its own reply assembler, as the link does) and
// gives the window a missed read only when the oldest waiting request is a
// read; a write's time-out is the write's business, not the poll's.
#include "diag/ReplayTarget.h"
#include "diag/SessionFile.h"
#include "link/TcpReplyAssembler.h"

#include <deque>
#include <optional>

class TReplayRouter {
public:
    TReplayRouter(TSessionFile::TLink link, TFraming framing, std::uint8_t unit, bool echoQuery = false)
        : m_link(link), m_framing(framing), m_unit(unit), m_echoQuery(echoQuery), m_tcpReplies(unit)
    {
    }

    void route(const TSessionFile::TEvent& event, TReplayTarget& target);
    // Forget the requests waiting for their reply (the replay starts over).
    void reset();

private:
    struct TRequest {
        std::uint8_t function = 0;
        std::uint16_t first = 0;
        std::uint16_t count = 0;
        std::vector<std::uint8_t> bytes; // as sent, to know its echo
    };
    void routeSerial(const TSessionFile::TEvent& event, TReplayTarget& target);
    void routeTcp(const TSessionFile::TEvent& event, TReplayTarget& target);

    TSessionFile::TLink m_link;
    TFraming m_framing;
    std::uint8_t m_unit;
    bool m_echoQuery; // the serial master took the reply after an echo
    std::optional<TRequest> m_pending; // the serial request still waiting for its reply
    // TCP: the reads and writes still waiting, by the time they left.
    TTcpReplyAssembler m_tcpReplies;
    std::deque<qint64> m_tcpReads;
    struct TWrite {
        std::uint8_t function;
        qint64 sentMs;
    };
    std::deque<TWrite> m_tcpWrites;
};
