#pragma once
#include "modbus/ModbusTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class TModbusBuffer;
class TFrameSource;

// Checksums, the wire forms of RTU and ASCII, receiving one frame, and
// checking a reply against its request.
namespace ModbusFrame {

// The CRC table, computed once at compile time.
const std::array<std::uint16_t, 256>& crcTable();
std::uint16_t crc16(const std::uint8_t* bytes, std::size_t count);
std::uint8_t lrc(const std::uint8_t* bytes, std::size_t count);

// Appends the CRC (RTU, low byte first) or the LRC (ASCII) of the bytes before Position.
void appendChecksum(TModbusBuffer& frame, TTransmissionMode mode);

// Binary frame → wire bytes; returns the wire length. Throws "Failed to encode frame"
// when the wire form does not fit.
std::size_t encode(const TModbusBuffer& frame, TTransmissionMode mode, std::uint8_t* wire, std::size_t wireLength);

// Wire bytes → binary frame; false for an invalid frame (length, framing, checksum).
// Throws "Failed to decode frame" when the frame is longer than the buffer's capacity.
bool decode(const std::uint8_t* wire, std::size_t length, TTransmissionMode mode, TConnectionMode connectionMode,
    TModbusBuffer& frame);

// Shortest legal frame: an exception reply (client) or a request (server).
int minimumByteLength(TTransmissionMode mode, TConnectionMode connectionMode);
int minimumWireLength(TTransmissionMode mode, TConnectionMode connectionMode);

bool addressMatches(const TModbusBuffer& request, const TModbusBuffer& reply, bool anyServerReply);
bool functionMatches(const TModbusBuffer& request, const TModbusBuffer& reply);
bool isExceptionReply(const TModbusBuffer& reply, TTransmissionMode mode);
// Exception codes outside 1..8 are reported as 0.
std::uint8_t exceptionCode(std::uint8_t rawCode);

// Milliseconds of silence that end an RTU frame (or the ASCII inter-character
// limit); never below 16. A baud rate of 0 gives the floor.
std::uint32_t silentIntervalTime(TTransmissionMode mode, std::uint32_t silentInterval, std::uint32_t baudRate,
    TDataBits dataBits, TParityScheme parity, TStopBits stopBits);

// Length of an RTU reply as its own header tells it: function code, byte count
// or fixed size, exception size. 0 while too few bytes have arrived to tell;
// unknownLength for a function whose replies carry no length (only the
// silence can end those).
inline constexpr std::size_t unknownLength = static_cast<std::size_t>(-1);
std::size_t rtuReplyLength(const std::uint8_t* bytes, std::size_t count);
// Length of the reply at the start of `bytes` when it is complete by its own
// length and its CRC checks; 0 otherwise.
std::size_t completeRtuReply(const std::uint8_t* bytes, std::size_t count);

// How an RTU receive may end besides the silence.
struct TRtuFrameEnd {
    // A reply complete by its length with a good CRC ends the receive at once,
    // instead of waiting out the silent interval after its last byte.
    bool byLength = false;
    // The request as sent, when the line echoes it ahead of the reply: the
    // length rule then applies to what follows the echo.
    const std::uint8_t* echo = nullptr;
    std::size_t echoLength = 0;
    // Bytes that came after a complete reply (another unit's reply followed by
    // ours, in one read) are kept here and taken first by the next receive.
    std::vector<std::uint8_t>* carry = nullptr;
};

// One RTU frame: ends after silentMs without a character, or, with
// end.byLength, as soon as it is complete. Returns the length (0: nothing).
std::size_t receiveRtu(TFrameSource& source, std::uint8_t* wire, std::size_t wireLength,
    std::uint32_t firstByteTimeoutMs, std::uint32_t silentMs, const TRtuFrameEnd& end = {});
// One ASCII frame from ':' to CR LF; characters before ':' are skipped.
// Characters read after the LF (an echo and its reply arriving in one read)
// are kept in `carry` when given, and scanned first by the next call.
std::size_t receiveAscii(TFrameSource& source, std::uint8_t* wire, std::size_t wireLength,
    std::uint32_t firstByteTimeoutMs, std::uint32_t silentMs, std::vector<std::uint8_t>* carry = nullptr);

// A reply of these functions repeats its request byte for byte (write single
// coil or register, the diagnostics loopback, mask write): one copy heard
// cannot tell an echo from the reply.
bool replyMayRepeatRequest(std::uint8_t function);

// How long a line must stay quiet after a request timed out before the next
// one leaves: a reply that comes after its time-out would otherwise be taken
// as the answer to the next request of the same shape. Three time-outs (3 s
// at the usual 1 s) cover a device or gateway that answers up to two seconds
// late; at most 10 s, so a long time-out does not stop the line for minutes.
std::uint32_t lateReplyWindowMs(std::uint32_t receiveTimeoutMs);

enum class TEchoResult { NoEcho, EchoOnly, EchoStripped };
// Drops the echo of the sent frame from the front of the received bytes;
// `receivedLength` becomes the length of what is left.
TEchoResult stripEcho(const std::uint8_t* sent, std::size_t sentLength, std::uint8_t* received,
    std::size_t& receivedLength);

} // namespace ModbusFrame
