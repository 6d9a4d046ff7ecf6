#include "diag/ReplayRouter.h"

#include "link/FrameView.h"

void TReplayRouter::route(const TSessionFile::TEvent& e, TReplayTarget& target)
{
    if (m_link == TSessionFile::TLink::serial) {
        routeSerial(e, target);
        return;
    }
    switch (e.kind) {
    case TFrameKind::sent: {
        const TFrameView request = TFrameView::parse(e.bytes, TFraming::rtu, true);
        if (request.valid() && request.function() == 3)
            target.tcpReadRequested(request.firstRegister(), request.registerCount());
        break;
    }
    case TFrameKind::received: target.tcpBytesArrived(e.bytes); break;
    case TFrameKind::noReply: target.tcpReplyMissed(); break;
    }
}

void TReplayRouter::routeSerial(const TSessionFile::TEvent& e, TReplayTarget& target)
{
    switch (e.kind) {
    case TFrameKind::sent: {
        const TFrameView request = TFrameView::parse(e.bytes, m_framing, true);
        m_pending = TRequest{request.function(), request.firstRegister(), request.registerCount()};
        if (!request.valid())
            m_pending.reset();
        return;
    }
    case TFrameKind::received: {
        if (!m_pending)
            return;
        const TFrameView reply = TFrameView::parse(e.bytes, m_framing, false);
        if (reply.valid() && reply.unit() != m_unit)
            return; // another unit's reply: the master went on listening
        const TRequest request = *m_pending;
        m_pending.reset();
        if (request.function != 3)
            return;
        const std::vector<std::uint16_t> words = reply.readWords();
        if (reply.valid() && reply.function() == 3 && words.size() == request.count)
            target.serialReadAnswered(request.first, words);
        else
            target.serialReadFailed(request.first, request.count);
        return;
    }
    case TFrameKind::noReply: {
        const std::optional<TRequest> request = m_pending;
        m_pending.reset();
        if (request && request->function == 3)
            target.serialReadFailed(request->first, request->count);
        return;
    }
    }
}
