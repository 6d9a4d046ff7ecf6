// Bytes from the line: receiving (ASCII scanner, RTU by silence or by the
// reply's own length, with an echo ahead and a carry behind), decoding and
// classifying a reply, in both modes and both connection modes.
#include "modbus/FrameSource.h"
#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusError.h"
#include "modbus/ModbusFrame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
// Hands out the input in chunks whose sizes come from the input itself.
class TChunkSource : public TFrameSource {
public:
    TChunkSource(const std::uint8_t* data, std::size_t size, std::uint8_t seed) : data_(data), size_(size), seed_(seed) {}
    bool waitForCharacter(std::uint32_t) override { return offset_ < size_; }
    std::size_t readAvailable(std::uint8_t* buffer, std::size_t room) override
    {
        seed_ = static_cast<std::uint8_t>(seed_ * 33 + 7);
        const std::size_t chunk = std::min({room, size_ - offset_, static_cast<std::size_t>(seed_ % 40 + 1)});
        std::copy(data_ + offset_, data_ + offset_ + chunk, buffer);
        offset_ += chunk;
        return chunk;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    std::uint8_t seed_;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const auto mode = (data[0] & 1) ? tmASCII : tmRTU;
    const auto connectionMode = (data[0] & 2) ? cmServer : cmClient;
    const std::uint8_t* line = data + 1;
    const std::size_t length = size - 1;

    std::vector<std::uint8_t> wire(static_cast<std::size_t>(wireBufferLength(mode)));
    std::vector<std::uint8_t> carry;
    TChunkSource source(line, length, data[0]);
    // Bit 2: the reply ends by its length; bit 3: the first 8 bytes are the
    // echo of the request ahead of it.
    static const std::uint8_t echo[8] = {1, 3, 0, 0, 0, 10, 0xC5, 0xCD};
    const ModbusFrame::TRtuFrameEnd end{(data[0] & 4) != 0, (data[0] & 8) ? echo : nullptr,
        (data[0] & 8) ? sizeof echo : 0, &carry};
    const std::size_t received = mode == tmASCII
        ? ModbusFrame::receiveAscii(source, wire.data(), wire.size(), 100, 16, &carry)
        : ModbusFrame::receiveRtu(source, wire.data(), wire.size(), 100, 16, end);
    if (received > wire.size() || carry.size() > wire.size())
        __builtin_trap();
    if (mode == tmRTU && (data[0] & 4)) {
        // What a by-length receive ended on is exactly one whole reply, or it
        // ended at the silence (the input ran out).
        const std::size_t offset = (data[0] & 8) && received > sizeof echo
                && std::equal(echo, echo + sizeof echo, wire.data()) ? sizeof echo : 0;
        const std::size_t whole = ModbusFrame::completeRtuReply(wire.data() + offset, received - offset);
        if (whole != 0 && whole != received - offset)
            __builtin_trap();
        // The carried rest is taken whole by the next receive.
        std::vector<std::uint8_t> next(wire.size());
        TChunkSource nothing(nullptr, 0, 0);
        const std::size_t carried = carry.size();
        const std::size_t again = ModbusFrame::receiveRtu(nothing, next.data(), next.size(), 100, 16, end);
        if (again > carried)
            __builtin_trap();
    }

    TModbusBuffer request(frameCapacity(mode));
    for (std::uint8_t b : {1, 3, 0, 0, 0, 10})
        request.writeByte(b);
    ModbusFrame::appendChecksum(request, mode);
    TModbusBuffer reply(frameCapacity(mode));
    using TRun = std::pair<const std::uint8_t*, std::size_t>;
    for (const auto& [bytes, count] : {TRun{wire.data(), received}, TRun{line, length}}) {
        try {
            if (ModbusFrame::decode(bytes, count, mode, connectionMode, reply)) {
                ModbusFrame::addressMatches(request, reply, false);
                ModbusFrame::functionMatches(request, reply);
                if (ModbusFrame::isExceptionReply(reply, mode))
                    ModbusFrame::exceptionCode(reply.data()[2]);
            }
        } catch (const EModbusError&) {
            // "Failed to decode frame": a frame longer than the buffer.
        }
    }
    std::size_t echoLength = std::min(received, length);
    std::vector<std::uint8_t> copy(line, line + echoLength);
    ModbusFrame::stripEcho(wire.data(), received, copy.data(), echoLength);
    return 0;
}
