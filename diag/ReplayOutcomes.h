#pragma once
// What a replayed session hands the window, in the live link's own terms: one
// outcome per poll read of the recorded unit. The router tells what the
// recorded frames meant; this turns it into outcomes. Over TCP the gateway's
// bytes come as they were heard (a reply split over several notifications,
// or several in one), so they are reassembled here and each reply paired with
// the read that asked for it, as the live link does; a read given up on is
// answered by nothing that comes later. A serial read's outcome comes whole.
#include "diag/ReplayTarget.h"
#include "link/ControllerLink.h"
#include "link/TcpReplyAssembler.h"

#include <cstdint>
#include <functional>
#include <vector>

class TReplayOutcomes : public TReplayTarget {
public:
    explicit TReplayOutcomes(std::uint8_t unit) : m_unit(unit), m_tcpReplies(unit) {}

    // A poll read ended: answered with its words, refused (its exception),
    // or without a valid reply. A TCP read given up on names no register (0).
    std::function<void(std::uint16_t first, const TLinkOutcome& outcome)> onReadDone;

    // Forget the bytes and the reads still waiting (the replay starts over).
    void reset() { m_tcpReplies.reset(); }

    // TReplayTarget
    void tcpReadRequested(std::uint16_t first, std::uint16_t count) override;
    void tcpBytesArrived(const std::vector<std::uint8_t>& bytes) override;
    void serialReadAnswered(std::uint16_t first, const std::vector<std::uint16_t>& words) override;
    void serialReadFailed(std::uint16_t first, std::uint16_t count, std::uint8_t exceptionCode) override;
    void tcpReplyMissed(std::uint8_t exceptionCode) override;

private:
    void answered(std::uint16_t first, const std::vector<std::uint16_t>& words);
    void failed(std::uint16_t first, std::uint8_t exceptionCode);

    std::uint8_t m_unit;
    TTcpReplyAssembler m_tcpReplies;
};
