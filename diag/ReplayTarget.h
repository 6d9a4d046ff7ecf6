#pragma once
// What a replayed event means for the poll, as the router tells it: a read
// sent, bytes heard, a read answered or missed. TReplayOutcomes makes the
// window's read outcomes of them; tests record the calls.
#include <cstddef>
#include <cstdint>
#include <vector>

class TReplayTarget {
public:
    virtual ~TReplayTarget() = default;

    // TCP: a read request left (the reply assembler will attribute its reply).
    virtual void tcpReadRequested(std::uint16_t first, std::uint16_t count) = 0;
    // TCP: the bytes of one read notification of the socket.
    virtual void tcpBytesArrived(const std::vector<std::uint8_t>& bytes) = 0;
    // Serial: a read request was answered by a valid reply with these words.
    virtual void serialReadAnswered(std::uint16_t first, const std::vector<std::uint16_t>& words) = 0;
    // Serial: a read request got no valid reply (broken or none: 0), or the
    // controller refused it (its exception code).
    virtual void serialReadFailed(std::uint16_t first, std::uint16_t count, std::uint8_t exceptionCode) = 0;
    // TCP: a read's time-out ran out (0), or the controller refused it (its
    // exception code), as the live link reports it.
    virtual void tcpReplyMissed(std::uint8_t exceptionCode) = 0;
};
