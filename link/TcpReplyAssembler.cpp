#include "link/TcpReplyAssembler.h"

#include "link/Crc16.h"
#include "modbus/FunctionCode.h"

TTcpReplyAssembler::TTcpReplyAssembler(std::uint8_t serverAddress) : address_(serverAddress)
{
    if (serverAddress == anyUnit) {
        address_ = 1;
        for (std::size_t unit = 1; unit <= 247; ++unit)
            units_.set(unit);
    } else {
        units_.set(serverAddress);
    }
}

void TTcpReplyAssembler::hear(std::uint8_t unit)
{
    if (unit != 0)
        units_.set(unit);
}

void TTcpReplyAssembler::readRequested(std::uint8_t unit, std::uint16_t firstRegister, std::uint16_t count)
{
    hear(unit);
    pending_.push_back({unit, firstRegister, count});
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
    reply.unit = f[0];
    reply.function = f[1];
    if (FunctionCode::isException(f[1]))
        reply.exceptionCode = f[2];
    if (FunctionCode::isWrite(f[1])) {
        reply.isWriteEcho = true;
        reply.echoRegister = static_cast<std::uint16_t>(f[2] << 8 | f[3]);
        reply.echoValue = static_cast<std::uint16_t>(f[4] << 8 | f[5]);
    }
    if (f[1] == FunctionCode::readHoldingRegisters) {
        const std::uint16_t count = f[2] / 2;
        // The oldest outstanding request of this unit and size; older ones
        // of the unit went unanswered.
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->unit != reply.unit || it->count != count)
                continue;
            reply.isReadBlock = true;
            reply.firstRegister = it->first;
            const auto answered = static_cast<std::size_t>(it - pending_.begin());
            std::deque<Request> kept;
            for (std::size_t i = 0; i < pending_.size(); ++i) {
                if (i > answered || pending_[i].unit != reply.unit)
                    kept.push_back(pending_[i]);
            }
            pending_.swap(kept);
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
        if (!units_.test(buffer_[head])) {
            ++head;
            ++discarded_;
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
            ++discarded_;
            continue;
        }
        // The head may be the start of a frame still arriving, or garbage that
        // only looks like one: a complete good frame further on settles it.
        std::size_t later = head + 1;
        for (; later < buffer_.size(); ++later) {
            std::size_t l = 0;
            if (units_.test(buffer_[later]) && frameAt(later, l) == Scan::complete)
                break;
        }
        if (later == buffer_.size())
            break;
        discarded_ += later - head;
        head = later;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head));
    // Nothing that long can be one frame: keep only what could still become one.
    if (buffer_.size() > maxBuffered) {
        discarded_ += buffer_.size() - maxFrame;
        buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(maxFrame));
    }
    return out;
}
