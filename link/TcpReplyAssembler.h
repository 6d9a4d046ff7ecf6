#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// One reply frame from the controller, checked and addressed to this server.
struct TTcpReply {
    std::uint8_t function = 0;          // as received; bit 7 set for an exception reply
    std::uint8_t exceptionCode = 0;     // valid for an exception reply
    bool isReadBlock = false;           // a read reply attributed to the request that asked for it
    std::uint16_t firstRegister = 0;    // valid when isReadBlock
    std::vector<std::uint16_t> words;   // valid when isReadBlock
};

// TCP is a byte stream: one read notification may hold part of a reply, or
// several. This reassembles the gateway's bytes into Modbus RTU reply frames,
// finding each frame's end from its own function code and byte count, checking
// the CRC, and skipping garbage (and frames for other units) one byte at a time
// until a good frame from this server lines up.
// Read replies carry no register number, so each is matched to the oldest
// outstanding read request of the same register count.
class TTcpReplyAssembler {
public:
    static constexpr std::size_t maxFrame = 255 + 5;
    static constexpr std::size_t maxBuffered = 2 * maxFrame;
    static constexpr std::size_t maxOutstanding = 8;

    explicit TTcpReplyAssembler(std::uint8_t serverAddress = 1) : address_(serverAddress) {}

    // A read request went out; its reply will be attributed to it.
    void readRequested(std::uint16_t firstRegister, std::uint16_t count);
    // The oldest outstanding read ran out of time: a reply that comes for it
    // now answers nothing (it is late).
    void readExpired();
    // Forget buffered bytes and outstanding requests (the link opened or closed).
    void reset();

    // Takes the bytes of one read notification; returns the complete replies
    // addressed to this server, in order of arrival.
    std::vector<TTcpReply> feed(const std::uint8_t* data, std::size_t size);

    std::size_t buffered() const { return buffer_.size(); }
    std::size_t outstanding() const { return pending_.size(); }

private:
    enum class Scan { complete, incomplete, invalid };
    Scan frameAt(std::size_t pos, std::size_t& length) const;
    void take(std::size_t pos, std::vector<TTcpReply>& out);

    struct Request {
        std::uint16_t first;
        std::uint16_t count;
    };
    std::uint8_t address_;
    std::vector<std::uint8_t> buffer_;
    std::deque<Request> pending_;
};
