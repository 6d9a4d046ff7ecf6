/*
 * Implements Modbus serial framing: CRC-16 and LRC checksums, conversion between binary frames and
 * RTU or ASCII wire bytes, receive loops that take one frame from a TFrameSource, and checks of a
 * reply against its request. A frame to send gets appendChecksum and then encode. Received wire
 * bytes, after stripEcho removes any echo, go through decode before the match checks. The only
 * state kept between calls is the caller's carry vector, whose bytes the next receive scans before
 * it reads the port.
 */
#include "modbus/ModbusFrame.h"

#include "modbus/FrameSource.h"
#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusError.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ModbusFrame {

namespace {
// Each entry is its index shifted right eight times, XORed with 0xA001 whenever a 1 bit is shifted
// out, so crc16 handles a whole byte per lookup.
constexpr std::array<std::uint16_t, 256> buildCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = i;
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1) ? (v >> 1) ^ 0xA001 : v >> 1;
        table[i] = static_cast<std::uint16_t>(v);
    }
    return table;
}
constexpr std::array<std::uint16_t, 256> table = buildCrcTable();

constexpr char hexDigits[] = "0123456789ABCDEF";

std::uint8_t nibble(std::uint8_t c)
{
    // Maps '0'..'9' (48..57) to 0..9 and 'A'..'F' (65..70) to 10..15; for example, 'B' is 66 - 55
    // = 11.
    return static_cast<std::uint8_t>(c > 64 ? c - 55 : c - 48);
}
} // namespace

const std::array<std::uint16_t, 256>& crcTable()
{
    return table;
}

std::uint16_t crc16(const std::uint8_t* bytes, std::size_t count)
{
    // Starts at 0xFFFF and folds in one byte per table lookup; an empty range returns 0xFFFF.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>(table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

std::uint8_t lrc(const std::uint8_t* bytes, std::size_t count)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    // Returns the two's complement of the 8-bit sum, so the bytes plus the LRC add up to 0 mod
    // 256: bytes 01 03 sum to 4, giving an LRC of FC.
    return static_cast<std::uint8_t>(-sum);
}

void appendChecksum(TModbusBuffer& frame, TTransmissionMode mode)
{
    // Only the bytes before Position are covered, and the checksum is written at Position, so
    // Position must sit at the end of the frame body.
    const auto count = static_cast<std::size_t>(frame.Position());
    if (mode == tmRTU)
        frame.writeWordNative(crc16(frame.data(), count));
    else
        frame.writeByte(lrc(frame.data(), count));
}

std::size_t encode(const TModbusBuffer& frame, TTransmissionMode mode, std::uint8_t* wire, std::size_t wireLength)
{
    // Uses Size, not Position; an empty frame writes nothing and returns 0.
    const auto n = static_cast<std::size_t>(frame.Size());
    if (n == 0)
        return 0;
    if (mode == tmRTU) {
        if (n > wireLength)
            throw EModbusError("Failed to encode frame");
        std::memcpy(wire, frame.data(), n);
        return n;
    }
    // The ASCII form is ':' plus two upper-case hex digits per byte plus CR LF, so a 7-byte frame
    // takes 17 wire bytes.
    const std::size_t length = 2 * n + 3;
    if (length > wireLength)
        throw EModbusError("Failed to encode frame");
    std::uint8_t* out = wire;
    *out++ = ':';
    for (std::size_t i = 0; i < n; ++i) {
        *out++ = static_cast<std::uint8_t>(hexDigits[frame.data()[i] >> 4]);
        *out++ = static_cast<std::uint8_t>(hexDigits[frame.data()[i] & 0x0F]);
    }
    *out++ = '\r';
    *out++ = '\n';
    return length;
}

int minimumByteLength(TTransmissionMode mode, TConnectionMode connectionMode)
{
    // A client reads replies, whose shortest form is an exception reply: address, function, code
    // and checksum, which is 5 bytes in RTU and 4 in ASCII. A server reads requests, whose
    // shortest form is one byte less.
    if (connectionMode == cmClient)
        return mode == tmRTU ? 5 : 4;
    return mode == tmRTU ? 4 : 3;
}

int minimumWireLength(TTransmissionMode mode, TConnectionMode connectionMode)
{
    const int bytes = minimumByteLength(mode, connectionMode);
    return mode == tmRTU ? bytes : bytes + 3;
}

bool decode(const std::uint8_t* wire, std::size_t length, TTransmissionMode mode, TConnectionMode connectionMode,
    TModbusBuffer& frame)
{
    // Size is cleared first, so every false return leaves an empty frame.
    frame.SetSize(0);
    if (length < static_cast<std::size_t>(minimumWireLength(mode, connectionMode)))
        return false;
    std::size_t m = 0;
    if (mode == tmASCII) {
        // A valid ASCII frame, ':' plus 2m digits plus CR LF, always has an odd length; 17 wire
        // bytes give m = 7.
        if (length % 2 == 0 || wire[0] != ':' || wire[length - 2] != '\r' || wire[length - 1] != '\n')
            return false;
        m = (length - 3) / 2;
        if (m > static_cast<std::size_t>(frame.Capacity()))
            throw EModbusError("Failed to decode frame");
        for (std::size_t i = 0; i < m; ++i) {
            // Digits are not checked: a lower-case or stray character gives a
            // wrong byte here, which the LRC then rejects.
            frame.data()[i] = static_cast<std::uint8_t>((nibble(wire[1 + 2 * i]) << 4) + nibble(wire[2 + 2 * i]));
        }
    } else {
        if (length > static_cast<std::size_t>(frame.Capacity()))
            throw EModbusError("Failed to decode frame");
        std::memcpy(frame.data(), wire, length);
        m = length;
    }
    frame.SetSize(static_cast<int>(m));
    const std::uint8_t* b = frame.data();
    if (mode == tmASCII)
        return lrc(b, m - 1) == b[m - 1];
    // The CRC is stored low byte first in the last two bytes. The length checks above keep m at
    // least 2, so m - 2 cannot underflow.
    return crc16(b, m - 2) == (b[m - 2] | b[m - 1] << 8);
}

bool addressMatches(const TModbusBuffer& request, const TModbusBuffer& reply, bool anyServerReply)
{
    return anyServerReply || request.data()[0] == reply.data()[0];
}

bool functionMatches(const TModbusBuffer& request, const TModbusBuffer& reply)
{
    // The exception bit 0x80 is masked off, so a reply with function 0x83 matches a request with
    // function 3.
    return request.data()[1] == (reply.data()[1] & 0x7F);
}

bool isExceptionReply(const TModbusBuffer& reply, TTransmissionMode mode)
{
    // An exception reply has exactly the minimum client length and the high bit set in its
    // function byte: for example 5 bytes in RTU with function 0x83.
    return reply.Size() == minimumByteLength(mode, cmClient) && reply.data()[1] > 128;
}

std::uint8_t exceptionCode(std::uint8_t rawCode)
{
    return rawCode >= 1 && rawCode <= 8 ? rawCode : 0;
}

std::uint32_t silentIntervalTime(TTransmissionMode mode, std::uint32_t silentInterval, std::uint32_t baudRate,
    TDataBits dataBits, TParityScheme parity, TStopBits stopBits)
{
    constexpr std::uint32_t floorMs = 16;
    double ms = 0;
    if (mode == tmASCII) {
        ms = silentInterval;
    } else if (baudRate > 0) {
        // Counts data, parity and stop bits per character. At 19200 baud with 8 data bits, even
        // parity, 1 stop bit and silentInterval 4, ceil(10 × 4 × 1000 / 19200) = 3 ms, which is
        // raised to the 16 ms floor. At 300 baud the same settings give 134 ms.
        const int bits = (dataBits == db7 ? 7 : 8) + (parity != psNone ? 1 : 0) + (stopBits == sb2 ? 2 : 1);
        ms = std::ceil(static_cast<double>(bits) * silentInterval * 1000.0 / baudRate);
    }
    // The value is clamped before the cast, so a very large result stays within the uint32_t
    // range.
    ms = std::min(ms, 4294967295.0);
    return std::max(static_cast<std::uint32_t>(ms), floorMs);
}

std::size_t rtuReplyLength(const std::uint8_t* b, std::size_t count)
{
    if (count < 2)
        return 0;
    const std::uint8_t function = b[1];
    if (function & 0x80)
        return 5; // address, function, exception code, CRC
    switch (function) {
    case 1: case 2: case 3: case 4: // reads: address, function, byte count, data, CRC
    case 12: case 17: case 20: case 21: case 23:
        // Byte 2 holds the data byte count: a reply to a read of 10 registers carries 20, so its
        // length is 3 + 20 + 2 = 25 bytes.
        return count < 3 ? 0 : 3u + b[2] + 2u;
    case 5: case 6: case 8: case 11: case 15: case 16: // address, function, two words, CRC
        return 8;
    case 7:
        return 5;
    case 22: // mask write: the request's three words come back
        return 10;
    case 24: // FIFO queue: a two-byte byte count
        // Bytes 2 and 3 hold a big-endian byte count: 0x0006 gives 4 + 6 + 2 = 12 bytes.
        return count < 4 ? 0 : 4u + (std::size_t{b[2]} << 8 | b[3]) + 2u;
    default:
        return unknownLength;
    }
}

std::size_t completeRtuReply(const std::uint8_t* b, std::size_t count)
{
    const std::size_t want = rtuReplyLength(b, count);
    // Bytes past the computed length are ignored, so an 8-byte write reply with a good CRC returns
    // 8 even when more bytes follow it.
    if (want == 0 || want == unknownLength || count < want)
        return 0;
    return crc16(b, want - 2) == (b[want - 2] | b[want - 1] << 8) ? want : 0;
}

std::size_t receiveRtu(TFrameSource& source, std::uint8_t* wire, std::size_t wireLength,
    std::uint32_t firstByteTimeoutMs, std::uint32_t silentMs, const TRtuFrameEnd& end)
{
    // A zero first-byte time-out returns at once, without touching the source or the carry.
    if (firstByteTimeoutMs == 0)
        return 0;
    std::size_t length = 0;
    // Ends the frame when it is complete by its length; what follows it in
    // the same read goes to the carry.
    auto completeByLength = [&]() {
        if (!end.byLength)
            return false;
        std::size_t offset = 0;
        // Only a received prefix equal to the echo is treated as the echo; a reply that arrives
        // without an echo is measured from byte 0.
        if (end.echo && end.echoLength > 0
            && std::memcmp(wire, end.echo, std::min(length, end.echoLength)) == 0) {
            if (length <= end.echoLength)
                return false; // the echo, or part of it, and nothing after it yet
            offset = end.echoLength;
        }
        const std::size_t whole = completeRtuReply(wire + offset, length - offset);
        if (whole == 0)
            return false;
        // The carry is filled only on this path, so without byLength any trailing bytes stay in
        // the returned frame.
        if (end.carry)
            end.carry->assign(wire + offset + whole, wire + length);
        length = offset + whole;
        return true;
    };
    source.clearErrors();
    if (end.carry && !end.carry->empty()) {
        std::vector<std::uint8_t> pending;
        // Swapping empties the carry first, so its bytes are used only once.
        pending.swap(*end.carry);
        length = std::min(pending.size(), wireLength);
        std::memcpy(wire, pending.data(), length);
        if (completeByLength())
            return length;
    }
    // Carried bytes that do not yet form a whole reply skip the first-byte wait, so the frame
    // continues only while characters keep arriving within silentMs.
    if (length == 0) {
        if (!source.waitForCharacter(firstByteTimeoutMs))
            return 0;
        length = source.readAvailable(wire, wireLength);
        if (length == 0)
            return 0;
        if (completeByLength())
            return length;
    }
    while (source.waitForCharacter(silentMs)) {
        // Bytes past the wire buffer are read with no room and so not stored;
        // a line that keeps talking ends the frame instead of filling forever.
        const std::size_t before = length;
        std::size_t got = 0;
        do {
            got = source.readAvailable(wire + length, wireLength - length);
            length += got;
        } while (got > 0);
        // A wait that ends with nothing to read (a line gone away) ends the frame too.
        if (completeByLength() || length == wireLength || length == before)
            break;
    }
    return length;
}

std::size_t receiveAscii(TFrameSource& source, std::uint8_t* wire, std::size_t wireLength,
    std::uint32_t firstByteTimeoutMs, std::uint32_t silentMs, std::vector<std::uint8_t>* carry)
{
    if (firstByteTimeoutMs == 0)
        return 0;
    source.clearErrors();
    enum { hunting, inFrame, crSeen, complete };
    int state = hunting;
    std::size_t count = 0;
    // Each chunk is read behind the counted part and compacted in place: the
    // write index never passes the read index.
    auto scanChunk = [&](std::size_t start, std::size_t chunk) {
        for (std::size_t r = start; r < start + chunk; ++r) {
            const std::uint8_t c = wire[r];
            // A ':' anywhere restarts the frame and drops whatever was gathered before it.
            if (c == ':') {
                wire[0] = c;
                count = 1;
                state = inFrame;
            } else if (state == inFrame) {
                wire[count++] = c;
                if (c == '\r')
                    state = crSeen;
            } else if (state == crSeen) {
                // A CR followed by anything other than LF discards the frame and goes back to
                // hunting for ':'.
                if (c == '\n') {
                    wire[count++] = c;
                    state = complete;
                    if (carry)
                        carry->assign(wire + r + 1, wire + start + chunk);
                    return;
                }
                state = hunting;
                count = 0;
            }
        }
    };
    // Carried bytes are scanned before any read; if they hold a complete frame, the function
    // returns without touching the port.
    if (carry && !carry->empty()) {
        std::vector<std::uint8_t> pending;
        pending.swap(*carry);
        const std::size_t chunk = std::min(pending.size(), wireLength);
        std::memcpy(wire, pending.data(), chunk);
        scanChunk(0, chunk);
    }
    auto readChunk = [&](std::uint32_t timeoutMs) {
        if (!source.waitForCharacter(timeoutMs))
            return false;
        // New bytes go right after the kept ones. While hunting, count is 0, so they overwrite the
        // characters that were skipped.
        const std::size_t chunk = source.readAvailable(wire + count, wireLength - count);
        if (chunk == 0)
            return false;
        scanChunk(count, chunk);
        return true;
    };
    // Each chunk that arrives without a ':' starts a new wait with the full first-byte time-out.
    while (state == hunting)
        if (!readChunk(firstByteTimeoutMs))
            break;
    while (state == inFrame || state == crSeen)
        if (!readChunk(silentMs))
            break;
    // A frame cut off by a time-out returns its partial count without a closing CR LF, which
    // decode's framing check rejects. A frame dropped at a bad CR returns 0.
    return count;
}

bool replyMayRepeatRequest(std::uint8_t function)
{
    return function == 5 || function == 6 || function == 8 || function == 22;
}

std::uint32_t lateReplyWindowMs(std::uint32_t receiveTimeoutMs)
{
    constexpr std::uint64_t ceilingMs = 10000;
    // Computed in 64 bits so that three times a large time-out cannot wrap: 1000 gives 3000, 4000
    // reaches the 10000 cap, and 0 gives 0.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(3ull * receiveTimeoutMs, ceilingMs));
}

TEchoResult stripEcho(const std::uint8_t* sent, std::size_t sentLength, std::uint8_t* received,
    std::size_t& receivedLength)
{
    // Only a complete, exact copy of the sent frame at the front counts as an echo. A partial
    // echo, or an empty send, gives NoEcho and leaves the received bytes untouched.
    if (sentLength == 0 || receivedLength < sentLength || std::memcmp(sent, received, sentLength) != 0)
        return TEchoResult::NoEcho;
    if (receivedLength == sentLength) {
        receivedLength = 0;
        return TEchoResult::EchoOnly;
    }
    // The source and destination overlap, hence memmove; with 8 bytes sent and 13 received, the
    // last 5 remain.
    std::memmove(received, received + sentLength, receivedLength - sentLength);
    receivedLength -= sentLength;
    return TEchoResult::EchoStripped;
}

} // namespace ModbusFrame
