#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// One reply frame from a unit the assembler hears, checked.
struct TTcpReply {
    std::uint8_t function = 0;          // as received; bit 7 set for an exception reply
    std::uint8_t exceptionCode = 0;     // valid for an exception reply
    bool isReadBlock = false;           // a read reply attributed to the request that asked for it
    std::uint16_t firstRegister = 0;    // valid when isReadBlock
    std::vector<std::uint16_t> words;   // valid when isReadBlock
    // The unit the frame came from; 0 (a reply made by hand) is taken as the
    // link's own unit.
    std::uint8_t unit = 0;
    // A write's echo (functions 6 and 16): the register and the value, or the
    // first register and the count.
    bool isWriteEcho = false;
    std::uint16_t echoRegister = 0;
    std::uint16_t echoValue = 0;
};

// TCP is a byte stream: one read notification may hold part of a reply, or
// several. This reassembles the gateway's bytes into Modbus RTU reply frames,
// finding each frame's end from its own function code and byte count, checking
// the CRC, and skipping garbage (and frames for other units) one byte at a time
// until a good frame from this server lines up.
// Read replies carry no register number, so each is matched to the oldest
// outstanding read request of the same unit and register count.
// A frame can only start at a unit address the assembler hears: the one it was
// made for, and any other the link has sent to (hear()); made for anyUnit, it
// hears every address a unit may have (1..247), so that a reply from a unit
// nobody asked is seen for what it is instead of passed over as noise.
class TTcpReplyAssembler {
public:
    static constexpr std::size_t maxFrame = 255 + 5;
    static constexpr std::size_t maxBuffered = 2 * maxFrame;
    static constexpr std::size_t maxOutstanding = 8;
    static constexpr std::uint8_t anyUnit = 0;

    explicit TTcpReplyAssembler(std::uint8_t serverAddress = 1);

    // Frames from this unit are taken from now on.
    void hear(std::uint8_t unit);
    bool hears(std::uint8_t unit) const { return units_.test(unit); }

    // A read request went out; its reply will be attributed to it.
    void readRequested(std::uint16_t firstRegister, std::uint16_t count) { readRequested(address_, firstRegister, count); }
    void readRequested(std::uint8_t unit, std::uint16_t firstRegister, std::uint16_t count);
    // The oldest outstanding read ran out of time: a reply that comes for it
    // now answers nothing (it is late).
    void readExpired();
    // Forget buffered bytes and outstanding requests (the link opened or closed).
    void reset();

    // Takes the bytes of one read notification; returns the complete replies
    // addressed to this server, in order of arrival.
    std::vector<TTcpReply> feed(const std::uint8_t* data, std::size_t size);

    std::size_t buffered() const { return buffer_.size(); }
    // Bytes passed over since the start because they made no frame of a heard
    // unit (damaged frames, noise); never goes back.
    std::size_t discarded() const { return discarded_; }
    std::size_t outstanding() const { return pending_.size(); }

private:
    enum class Scan { complete, incomplete, invalid };
    Scan frameAt(std::size_t pos, std::size_t& length) const;
    void take(std::size_t pos, std::vector<TTcpReply>& out);

    struct Request {
        std::uint8_t unit;
        std::uint16_t first;
        std::uint16_t count;
    };
    std::uint8_t address_;
    std::bitset<256> units_;
    std::vector<std::uint8_t> buffer_;
    std::deque<Request> pending_;
    std::size_t discarded_ = 0;
};
