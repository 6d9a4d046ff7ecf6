#pragma once
// What the bytes heard after a request tell, when they are not simply the
// reply: our own request heard back (a two-wire adapter that does not
// suppress its echo), the other framing on the line, a reply from another
// unit, a damaged frame. One decision shared by r47ctl's failure messages and
// the window's link diagnostics, so the two never disagree about a line.
#include "link/FrameEvent.h"

#include <cstdint>
#include <vector>

class TReplyClassifier {
public:
    enum class TKind : std::uint8_t {
        silence,    // nothing heard
        echo,       // the request itself came back first
        asciiOnRtu, // ASCII text heard on an RTU link
        rtuOnAscii, // binary bytes heard on an ASCII link
        otherUnit,  // a well-formed reply, from another unit address
        exception,  // a well-formed exception reply from our unit
        reply,      // a well-formed reply from our unit
        badCheck,   // a complete frame whose CRC or LRC does not hold
        incomplete, // the start of a frame, cut short
        noise,      // bytes that make no frame at all
    };

    struct TResult {
        TKind kind = TKind::silence;
        std::uint8_t unit = 0;          // the unit that answered (otherUnit, exception, reply)
        std::uint8_t exceptionCode = 0; // exception
    };

    // 'request' as it was sent (may be empty when unknown), 'heard' every byte
    // that came back after it, 'unit' the address the request went to.
    static TResult classify(const std::vector<std::uint8_t>& request, const std::vector<std::uint8_t>& heard,
                            std::uint8_t unit, TFraming framing);

    // 'heard' begins with 'request' heard back. A function 6 reply repeats its
    // request byte for byte, so for that request only a second copy proves an echo.
    static bool startsWithEcho(const std::vector<std::uint8_t>& request, const std::uint8_t* heard, std::size_t size,
                               TFraming framing);

    // ':' followed only by hex digits and line ends: an ASCII frame, whole or in part.
    static bool looksAscii(const std::uint8_t* bytes, std::size_t size);
};
