/*
 * Buffers incoming bytes and cuts Modbus RTU requests out of them. It checks each candidate
 * against CRC16, and when the function code gives no length it scans with a running CRC instead.
 * feed appends after dropping the bytes before head_. next works from head_: it returns a request
 * through take, drops one byte through skipOne, or waits for more bytes. flushStale forces
 * progress on bytes that will never complete. frame builds a reply in the same wire format.
 */
#include "sim/SimRtuFramer.h"

#include "link/Crc16.h"

#include <algorithm>

namespace {

// Folds one byte into a running CRC in place, bit by bit. The unknown-function scan can then
// extend the CRC by one byte per candidate length instead of recomputing it.
void crcAdd(std::uint16_t& crc, std::uint8_t byte)
{
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
}

bool crcMatches(const std::uint8_t* bytes, std::size_t length)
{
    // Compares the CRC of all but the last two bytes with those two bytes, low byte first. next
    // only passes lengths of 8 or more here.
    const std::uint16_t crc = CRC16(bytes, length - 2);
    return bytes[length - 2] == (crc & 0xFF) && bytes[length - 1] == (crc >> 8);
}

} // namespace

void TSimRtuFramer::feed(const std::uint8_t* data, std::size_t size)
{
    // Consumed bytes are dropped only here, so head_ is 0 afterwards and buffered() counts the new
    // bytes as well.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
    buffer_.insert(buffer_.end(), data, data + size);
}

void TSimRtuFramer::clear()
{
    buffer_.clear();
    head_ = 0;
}

void TSimRtuFramer::skipOne()
{
    ++head_;
    ++skipped_;
    // Skipped bytes are erased only once 4096 of them have piled up, so a long run of junk costs
    // one erase per 4096 bytes rather than one per byte.
    if (head_ >= 4096) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

TSimRtuFramer::TRequest TSimRtuFramer::take(std::size_t length)
{
    const std::uint8_t* p = buffer_.data() + head_;
    TRequest request;
    request.address = p[0];
    // The PDU leaves out the address byte and the two CRC bytes, so an 8-byte read request gives a
    // 5-byte PDU.
    request.pdu.assign(p + 1, p + length - 2);
    request.raw.assign(p, p + length);
    head_ += length;
    // When everything is consumed the buffer is reset, so back-to-back whole requests do not make
    // it grow.
    if (head_ == buffer_.size()) {
        buffer_.clear();
        head_ = 0;
    }
    return request;
}

std::optional<TSimRtuFramer::TRequest> TSimRtuFramer::next()
{
    // Four bytes is the shortest frame there can be: address, function code and two CRC bytes.
    while (buffered() >= 4) {
        const std::uint8_t* p = buffer_.data() + head_;
        const std::size_t available = buffered();
        const std::uint8_t function = p[1];
        std::size_t length = 0;
        if (function >= 1 && function <= 6) {
            length = 8;
        } else if (function == 15 || function == 16) {
            if (available < 7)
                return std::nullopt;
            // p[6] is the byte count of a write-multiple request, which follows address, function,
            // start (2) and quantity (2). A count of 4 therefore gives 9 + 4 = 13 bytes.
            length = 9 + std::size_t{p[6]};
            // No RTU frame is longer than 256 bytes: a byte count that says
            // more makes no request, whatever its CRC.
            if (length > maxFrame) {
                skipOne();
                continue;
            }
        }
        if (length != 0) {
            if (available < length)
                return std::nullopt;
            if (crcMatches(p, length))
                return take(length);
            skipOne();
            continue;
        }
        // Unknown function: the shortest length whose last two bytes are the CRC.
        std::uint16_t crc = 0xFFFF;
        crcAdd(crc, p[0]);
        crcAdd(crc, p[1]);
        const std::size_t limit = std::min(available, maxFrame);
        // Before candidate n is tested, crc covers bytes 0..n-3. After a miss, byte n-2 is folded
        // in for candidate n+1.
        for (std::size_t candidate = 4; candidate <= limit; ++candidate) {
            if (p[candidate - 2] == (crc & 0xFF) && p[candidate - 1] == (crc >> 8))
                return take(candidate);
            crcAdd(crc, p[candidate - 2]);
        }
        skipOne();
    }
    return std::nullopt;
}

std::optional<TSimRtuFramer::TRequest> TSimRtuFramer::flushStale()
{
    // Each round drops the head byte first, so the loop always ends. A request found behind it is
    // returned at once, and any later bytes stay buffered.
    while (buffered() > 0) {
        skipOne();
        if (auto request = next())
            return request;
    }
    clear();
    return std::nullopt;
}

std::vector<std::uint8_t> TSimRtuFramer::frame(std::uint8_t address, const std::vector<std::uint8_t>& pdu,
                                               bool corruptCrc)
{
    std::vector<std::uint8_t> out;
    out.reserve(pdu.size() + 3);
    out.push_back(address);
    out.insert(out.end(), pdu.begin(), pdu.end());
    std::uint16_t crc = CRC16(out.data(), out.size());
    if (corruptCrc)
        crc ^= 0xFFFF;
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}
