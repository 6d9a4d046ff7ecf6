#include "link/TcpReplyAssembler.h"

#include "link/Crc16.h"
#include "modbus/FunctionCode.h"

void TTcpReplyAssembler::readRequested(std::uint16_t firstRegister, std::uint16_t count)
{
    pending_.push_back({firstRegister, count});
    // A gateway that never answers must not let the list grow without end.
    while (pending_.size() > maxOutstanding)
        pending_.pop_front();
}

void TTcpReplyAssembler::readExpired()
{
    if (!pending_.empty())
        pending_.pop_front();
}

void TTcpReplyAssembler::reset()
{
    buffer_.clear();
    pending_.clear();
}

TTcpReplyAssembler::Scan TTcpReplyAssembler::frameAt(std::size_t pos, std::size_t& length) const
{
    const std::size_t avail = buffer_.size() - pos;
    if (avail < 2)
        return Scan::incomplete;
    const std::uint8_t function = buffer_[pos + 1];
    if (function == FunctionCode::readHoldingRegisters) {
        if (avail < 3)
            return Scan::incomplete;
        const std::uint8_t byteCount = buffer_[pos + 2];
        if (byteCount == 0 || byteCount % 2 != 0)
            return Scan::invalid;
        length = byteCount + 5u;
    } else if (FunctionCode::isWrite(function)) {
        length = 8;
    } else if (FunctionCode::isException(function)) {
        length = 5;
    } else {
        return Scan::invalid;
    }
    if (avail < length)
        return Scan::incomplete;
    const std::uint8_t* f = buffer_.data() + pos;
    const std::uint16_t crc = static_cast<std::uint16_t>(f[length - 1] << 8 | f[length - 2]);
    return CRC16(f, length - 2) == crc ? Scan::complete : Scan::invalid;
}

void TTcpReplyAssembler::take(std::size_t pos, std::vector<TTcpReply>& out)
{
    const std::uint8_t* f = buffer_.data() + pos;
    TTcpReply reply;
    reply.function = f[1];
    if (FunctionCode::isException(f[1]))
        reply.exceptionCode = f[2];
    if (f[1] == FunctionCode::readHoldingRegisters) {
        const std::uint16_t count = f[2] / 2;
        // The oldest outstanding request of this size; older ones went unanswered.
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->count != count)
                continue;
            reply.isReadBlock = true;
            reply.firstRegister = it->first;
            pending_.erase(pending_.begin(), it + 1);
            break;
        }
        if (reply.isReadBlock) {
            reply.words.reserve(count);
            for (std::uint16_t i = 0; i < count; ++i)
                reply.words.push_back(static_cast<std::uint16_t>(f[3 + 2 * i] << 8 | f[4 + 2 * i]));
        }
    }
    out.push_back(std::move(reply));
}

std::vector<TTcpReply> TTcpReplyAssembler::feed(const std::uint8_t* data, std::size_t size)
{
    std::vector<TTcpReply> out;
    buffer_.insert(buffer_.end(), data, data + size);
    // Bytes before `head` are used up; they are dropped once, at the end.
    std::size_t head = 0;
    while (head < buffer_.size()) {
        // Only a frame from this server can start here: anything else (garbage,
        // or a frame for another unit) is passed over a byte at a time.
        if (buffer_[head] != address_) {
            ++head;
            continue;
        }
        std::size_t length = 0;
        const Scan scan = frameAt(head, length);
        if (scan == Scan::complete) {
            take(head, out);
            head += length;
            continue;
        }
        if (scan == Scan::invalid) {
            ++head;
            continue;
        }
        // The head may be the start of a frame still arriving, or garbage that
        // only looks like one: a complete good frame further on settles it.
        std::size_t later = head + 1;
        for (; later < buffer_.size(); ++later) {
            std::size_t l = 0;
            if (buffer_[later] == address_ && frameAt(later, l) == Scan::complete)
                break;
        }
        if (later == buffer_.size())
            break;
        head = later;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head));
    // Nothing that long can be one frame: keep only what could still become one.
    if (buffer_.size() > maxBuffered)
        buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(maxFrame));
    return out;
}
