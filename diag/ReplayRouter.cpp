/*
 * Routes each recorded event by the link kind in the header. For TCP it forwards read requests and
 * received bytes to the target unchanged and keeps the same bookkeeping as the live link: its own
 * reply assembler plus queues of waiting reads and writes ordered by send time, so an exception or
 * a no-reply event can be charged to the right request. For serial it keeps one pending request
 * and pairs the next frame with it, reporting only read outcomes. reset is needed when the replay
 * starts over, so no stale request is paired with events from the start.
 */
#include "diag/ReplayRouter.h"

#include "link/FrameView.h"
#include "modbus/FunctionCode.h"

namespace {
// As the TCP link: requests remembered at most while nothing answers.
constexpr std::size_t maxWaiting = 16;
} // namespace

// Clears serial and TCP state alike, whatever the link.
void TReplayRouter::reset()
{
    m_pending.reset();
    m_tcpReplies.reset();
    m_tcpReads.clear();
    m_tcpWrites.clear();
}

void TReplayRouter::route(const TSessionFile::TEvent& e, TReplayTarget& target)
{
    if (m_link == TSessionFile::TLink::serial)
        routeSerial(e, target);
    else
        routeTcp(e, target);
}

void TReplayRouter::routeTcp(const TSessionFile::TEvent& e, TReplayTarget& target)
{
    switch (e.kind) {
    case TFrameKind::sent: {
        // A TCP request that does not parse is neither forwarded nor queued, so it cannot take a
        // later reply or time-out.
        const TFrameView request = TFrameView::parse(e.bytes, TFraming::rtu, true);
        if (!request.valid())
            return;
        if (request.function() == FunctionCode::readHoldingRegisters) {
            target.tcpReadRequested(request.firstRegister(), request.registerCount());
            m_tcpReplies.readRequested(request.firstRegister(), request.registerCount());
            // Capped like the link: a 17th waiting read pushes out the oldest one.
            m_tcpReads.push_back(e.offsetMs);
            if (m_tcpReads.size() > maxWaiting)
                m_tcpReads.pop_front();
        } else if (FunctionCode::isWrite(request.function())) {
            m_tcpWrites.push_back({request.function(), e.offsetMs});
            if (m_tcpWrites.size() > maxWaiting)
                m_tcpWrites.pop_front();
        }
        return;
    }
    case TFrameKind::received: {
        target.tcpBytesArrived(e.bytes);
        // This assembler receives the same bytes as the target's, so both pair replies with reads
        // in the same way; a read block settles the oldest waiting read.
        for (const TTcpReply& reply : m_tcpReplies.feed(e.bytes.data(), e.bytes.size())) {
            if (reply.isReadBlock) {
                if (!m_tcpReads.empty())
                    m_tcpReads.pop_front();
                continue;
            }
            const std::uint8_t function = FunctionCode::withoutException(reply.function);
            // An exception ends the read waiting, as the link ends it: refused, not timed out.
            const bool readFirst = !m_tcpReads.empty() &&
                                   (m_tcpWrites.empty() || m_tcpReads.front() <= m_tcpWrites.front().sentMs);
            if (FunctionCode::isException(reply.function) && function == FunctionCode::readHoldingRegisters && readFirst) {
                m_tcpReads.pop_front();
                m_tcpReplies.readExpired();
                // A zero code would be taken by the target as a time-out, so a refusal always
                // reaches it with a nonzero code.
                target.tcpReplyMissed(reply.exceptionCode == 0 ? 0xFF : reply.exceptionCode);
                continue;
            }
            // Any other reply settles the oldest waiting write of the same function; one that
            // matches nothing leaves the queues as they were.
            for (auto it = m_tcpWrites.begin(); it != m_tcpWrites.end(); ++it)
                if (it->function == function) {
                    m_tcpWrites.erase(it);
                    break;
                }
        }
        return;
    }
    case TFrameKind::noReply: {
        // The oldest request waiting ran out first; on a tie the link expires writes first.
        const bool write = !m_tcpWrites.empty() &&
                           (m_tcpReads.empty() || m_tcpWrites.front().sentMs <= m_tcpReads.front());
        if (write) {
            m_tcpWrites.pop_front();
            return;
        }
        if (!m_tcpReads.empty())
            m_tcpReads.pop_front();
        // As the link: the read that ran out is answered by nothing that comes later.
        m_tcpReplies.readExpired();
        target.tcpReplyMissed(0);
        return;
    }
    }
}

void TReplayRouter::routeSerial(const TSessionFile::TEvent& e, TReplayTarget& target)
{
    switch (e.kind) {
    case TFrameKind::sent: {
        // A new request replaces any pending one, which then ends without an outcome.
        const TFrameView request = TFrameView::parse(e.bytes, m_framing, true);
        m_pending = TRequest{request.function(), request.firstRegister(), request.registerCount(), e.bytes};
        if (!request.valid())
            m_pending.reset();
        return;
    }
    case TFrameKind::received: {
        if (!m_pending)
            return;
        // The echo is told apart from a reply by being byte-identical to the request and not
        // parsing as a reply.
        if (e.bytes == m_pending->bytes && !TFrameView::parse(e.bytes, m_framing, false).valid()) {
            // Our request heard back, on its own (a reply of the same bytes would be a valid reply).
            if (m_echoQuery)
                return; // the master waits for what follows
            const TRequest request = *m_pending;
            m_pending.reset();
            if (request.function == FunctionCode::readHoldingRegisters)
                target.serialReadFailed(request.first, request.count, 0);
            return;
        }
        const TFrameView reply = TFrameView::parse(e.bytes, m_framing, false);
        // Only a valid frame of another unit is passed over; a broken frame ends the request as a
        // failure.
        if (reply.valid() && reply.unit() != m_unit)
            return; // another unit's reply: the master went on listening
        const TRequest request = *m_pending;
        m_pending.reset();
        if (request.function != 3)
            return;
        const std::vector<std::uint16_t> words = reply.readWords();
        // Answered only for a valid read reply with exactly the requested word count; otherwise a
        // failure carrying the exception code of a valid exception reply, else 0.
        if (reply.valid() && reply.function() == FunctionCode::readHoldingRegisters && words.size() == request.count)
            target.serialReadAnswered(request.first, words);
        else
            target.serialReadFailed(request.first, request.count,
                                    reply.valid() && reply.exception() ? reply.exceptionCode() : std::uint8_t{0});
        return;
    }
    case TFrameKind::noReply: {
        // A write that gets no reply ends silently; only reads reach the target.
        const std::optional<TRequest> request = m_pending;
        m_pending.reset();
        if (request && request->function == FunctionCode::readHoldingRegisters)
            target.serialReadFailed(request->first, request->count, 0);
        return;
    }
    }
}
