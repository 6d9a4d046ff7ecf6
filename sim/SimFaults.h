#pragma once
#include <cstdint>

// Faults the simulated controller injects into its answers, shared by every
// transport. Faults apply to requests addressed to this unit (or broadcast)
// that arrived intact; `remaining` says for how many of the next such requests:
// -1 always, 0 never (faults off), N > 0 the next N requests, then off again.
//
// A request hit by noReply or exceptionCode is not executed: the controller
// either never heard it or refused it, so a write under these faults changes
// nothing. The other faults only spoil or slow down the reply of a request
// that was executed normally.
struct TSimFaults {
    bool noReply = false;           // silence: no echo, no reply
    bool badCrc = false;            // reply with a wrong check (CRC or LRC)
    bool wrongAddress = false;      // reply carries another unit's address
    std::uint8_t exceptionCode = 0; // non-zero: answer every request with this exception
    int delayMs = 0;                // reply delay
    int splitSegments = 0;          // TCP: send the reply in this many writes (0 or 1: one write)
    int splitPauseMs = 30;          // pause between two segments
    bool echo = false;              // the request bytes are sent back before the reply
    int remaining = -1;             // requests still affected: -1 always, 0 none
    bool writesOnly = false;        // the faults above hit writes (functions 6 and 16) only
    // A parameter register (32201..32265) whose written word is acknowledged
    // but not stored, as by a controller that drops one word of a block; 0 none.
    // Independent of `remaining`.
    std::uint16_t ignoredRegister = 0;
    // A write (function 6 or 16) is executed at once but acknowledged this many
    // milliseconds late, as by a controller busy storing its block. Independent
    // of `remaining`.
    int writeDelayMs = 0;
    // The link drops when a write arrives: the write is executed, and no
    // acknowledgment ever leaves (TCP: the connection is closed). Independent
    // of `remaining`.
    bool dropOnWrite = false;
    // TCP: replies are kept back, as by a gateway whose network stalls, until
    // TSimTcpServer::releaseHeldReplies() sends them all in one write. The
    // requests are served when they come: the replies hold the values of then.
    // Independent of `remaining`.
    bool holdReplies = false;

    // True when these faults apply to the next request; counts it down.
    bool take()
    {
        if (remaining == 0)
            return false;
        if (remaining > 0)
            --remaining;
        return true;
    }
};
