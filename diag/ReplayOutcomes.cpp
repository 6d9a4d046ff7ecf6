#include "diag/ReplayOutcomes.h"

void TReplayOutcomes::tcpReadRequested(std::uint16_t first, std::uint16_t count)
{
    m_tcpReplies.readRequested(first, count);
}

void TReplayOutcomes::tcpBytesArrived(const std::vector<std::uint8_t>& bytes)
{
    for (const TTcpReply& reply : m_tcpReplies.feed(bytes.data(), bytes.size())) {
        // A write's echo or an exception is the router's to tell; another
        // unit's block is no read of ours.
        if (!reply.isReadBlock || (reply.unit != 0 && reply.unit != m_unit))
            continue;
        answered(reply.firstRegister, reply.words);
    }
}

void TReplayOutcomes::serialReadAnswered(std::uint16_t first, const std::vector<std::uint16_t>& words)
{
    answered(first, words);
}

void TReplayOutcomes::serialReadFailed(std::uint16_t first, std::uint16_t, std::uint8_t exceptionCode)
{
    failed(first, exceptionCode);
}

void TReplayOutcomes::tcpReplyMissed(std::uint8_t exceptionCode)
{
    // As the live link gives a read up: a reply that comes for it now is late.
    m_tcpReplies.readExpired();
    failed(0, exceptionCode);
}

void TReplayOutcomes::answered(std::uint16_t first, const std::vector<std::uint16_t>& words)
{
    TLinkOutcome outcome;
    outcome.kind = TLinkOutcome::TKind::answered;
    outcome.words = words;
    if (onReadDone)
        onReadDone(first, outcome);
}

void TReplayOutcomes::failed(std::uint16_t first, std::uint8_t exceptionCode)
{
    TLinkOutcome outcome;
    outcome.kind = exceptionCode != 0 ? TLinkOutcome::TKind::exception : TLinkOutcome::TKind::timeout;
    outcome.exceptionCode = exceptionCode;
    if (onReadDone)
        onReadDone(first, outcome);
}
