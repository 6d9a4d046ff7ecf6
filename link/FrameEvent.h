#pragma once
// One thing seen on the link in force: a frame we sent, bytes that came back,
// or a request that no reply answered in time. The link code publishes each
// once, on the UI thread, in the order it happened.
#include <QtGlobal>

#include <cstdint>
#include <vector>

enum class TFrameKind : std::uint8_t {
    sent,     // a request frame, as written to the line or the socket
    received, // bytes heard: a serial reply frame, or one TCP read notification
    noReply,  // a request's time-out ran out without a valid reply (no bytes)
};

// How the bytes are framed: Modbus RTU (on a serial line or over TCP) or ASCII.
enum class TFraming : std::uint8_t { rtu, ascii };

struct TFrameEvent {
    qint64 timeMs = 0; // wall-clock milliseconds since the epoch (UTC)
    TFrameKind kind = TFrameKind::sent;
    TFraming framing = TFraming::rtu;
    std::vector<std::uint8_t> bytes;
};
