#pragma once
#include <cstdint>
#include <vector>

// Line settings of a serial connection. The order of every enumeration is the
// order of the settings dialog's lists, so an ordinal is also an item index.
enum TBaudRate : std::uint8_t {
    br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200,
    br38400, br56000, br57600, br115200, br128000, br256000, brCustom
};
enum TConnectionMode : std::uint8_t { cmClient, cmServer };
enum TDataBits : std::uint8_t { db7, db8 };
enum TFlowControl : std::uint8_t { fcNone, fcRtsToggle, fcRtsCts, fcDtrDsr };
enum TParityScheme : std::uint8_t { psNone, psOdd, psEven };
enum TStopBits : std::uint8_t { sb1, sb2 };
enum TThreadPriority : std::uint8_t {
    tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical
};
enum TTransmissionMode : std::uint8_t { tmRTU, tmASCII };

// Outcome of one transaction; the numeric values are part of the interface.
enum TReplyStatus : std::uint8_t {
    rsTimeout = 0,
    rsInvalidFrame = 1,
    rsOtherServer = 2,
    rsInvalidReply = 3,
    rsException = 4,
    rsSuccess = 5
};

// The record every client event receives.
struct TTransactionInfo {
    std::uint32_t ID = 0;
    std::uint8_t ServerAddress = 0;
    std::int32_t UserData = 0;
    std::uint32_t Attempts = 0;
    TReplyStatus ReplyStatus = rsTimeout;
    std::uint8_t ExceptionCode = 0;
    std::uint8_t RawExceptionCode = 0;
    // Our own request came back ahead of whatever followed it (a two-wire
    // adapter without echo suppression), with EchoQueryBeforeReply on or off.
    bool EchoHeard = false;
    // A well-formed reply from another server was heard while waiting (its
    // address; 0 none). The wait went on for the right server: the status is
    // what became of that.
    std::uint8_t OtherServerHeard = 0;
};

// One frame exactly as on the wire (RTU bytes with CRC, or ASCII from ':' to LF).
using TFrameData = std::vector<std::uint8_t>;

// Bits per second that a rate names; brCustom has no fixed rate and gives 0.
std::uint32_t baudRateValue(TBaudRate rate);

// Frame capacity of a transaction's buffers and length of the worker's wire buffers.
constexpr int frameCapacity(TTransmissionMode mode) { return mode == tmASCII ? 255 : 256; }
constexpr int wireBufferLength(TTransmissionMode mode) { return mode == tmASCII ? 2 * 255 + 3 : 256; }
