#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Cuts Modbus RTU requests out of a byte stream (TCP, or a serial line read
// without timing). The length of a request follows from its function code:
// 1..6 are 8 bytes, 15 and 16 are 9 + byte count. A request with another
// function code is taken only when a CRC match shows where it ends within the
// bytes already here. Bytes that cannot start a valid request are skipped one
// at a time, so a good request behind junk is still found.
class TSimRtuFramer {
public:
    struct TRequest {
        std::uint8_t address = 0;
        std::vector<std::uint8_t> pdu; // function code and data
        std::vector<std::uint8_t> raw; // the frame as received, CRC included
    };

    static constexpr std::size_t maxFrame = 256;

    void feed(const std::uint8_t* data, std::size_t size);
    // The next complete request with a good CRC; nullopt when more bytes are needed.
    std::optional<TRequest> next();
    // The bytes at the head waited too long for the rest of a request: skip
    // them byte by byte until a complete request is found or nothing is left.
    std::optional<TRequest> flushStale();
    std::size_t buffered() const { return buffer_.size() - head_; }
    std::size_t skipped() const { return skipped_; }
    void clear();

    // address + pdu + CRC (low byte first); corruptCrc spoils the CRC.
    static std::vector<std::uint8_t> frame(std::uint8_t address, const std::vector<std::uint8_t>& pdu,
                                           bool corruptCrc = false);

private:
    TRequest take(std::size_t length);
    void skipOne();

    std::vector<std::uint8_t> buffer_;
    std::size_t head_ = 0;
    std::size_t skipped_ = 0;
};
