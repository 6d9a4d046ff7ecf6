#pragma once
#include <cstdint>
#include <optional>
#include <vector>

// What a transport must send back for one request, faults already applied.
// The transport adds its own framing (RTU CRC or ASCII LRC) and honours the
// timing fields.
struct TSimReply {
    bool echo = false;                // send the request bytes back first
    std::optional<std::vector<std::uint8_t>> pdu; // reply PDU, nullopt = no reply
    std::uint8_t address = 0;         // unit address to put in the reply frame
    bool corruptCheck = false;        // spoil the frame's CRC or LRC
    int delayMs = 0;                  // wait this long before sending anything
    int segments = 1;                 // TCP: number of separate writes
    int segmentPauseMs = 0;           // pause between two writes
    bool dropLink = false;            // close the link instead of answering
    bool hold = false;                // TCP: keep the bytes back until released
};
