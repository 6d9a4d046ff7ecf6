/*
 * Sorts the bytes heard after a request into one kind by running its tests in a fixed order. The
 * tests are: nothing heard, the request's own echo, the other framing's bytes, and then a frame
 * parse whose check result picks a reply from our unit, another unit, an exception, a bad
 * checksum, a cut-short frame or noise. The echo test comes before the parse because the request
 * heard back is itself a frame addressed to our unit.
 */
#include "link/ReplyClassifier.h"

#include "link/FrameView.h"
#include "modbus/FunctionCode.h"

#include <algorithm>

bool TReplyClassifier::looksAscii(const std::uint8_t* bytes, std::size_t size)
{
    // A lone ':' passes, because all_of over an empty range is true, so the start of an ASCII
    // frame already counts.
    if (size == 0 || bytes[0] != ':')
        return false;
    return std::all_of(bytes + 1, bytes + size, [](std::uint8_t b) {
        return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f') || b == '\r' || b == '\n';
    });
}

bool TReplyClassifier::startsWithEcho(const std::vector<std::uint8_t>& request, const std::uint8_t* heard,
                                      std::size_t size, TFraming framing)
{
    // heard must hold at least the whole request and begin with it byte for byte. An empty request
    // never matches.
    if (request.empty() || size < request.size() || !std::equal(request.begin(), request.end(), heard))
        return false;
    // A function 6 reply equals its request, so one copy may be the genuine reply. For example, an
    // 8-byte RTU request needs at least 16 bytes heard to count as an echo.
    const bool replyRepeatsRequest = TFrameView::parse(request, framing, true).function() == FunctionCode::writeSingleRegister;
    return !replyRepeatsRequest || size >= 2 * request.size();
}

TReplyClassifier::TResult TReplyClassifier::classify(const std::vector<std::uint8_t>& request,
                                                     const std::vector<std::uint8_t>& heard, std::uint8_t unit,
                                                     TFraming framing)
{
    TResult r;
    if (heard.empty())
        return r;
    if (startsWithEcho(request, heard.data(), heard.size(), framing)) {
        r.kind = TKind::echo;
        return r;
    }
    // Tested before the parse, so ASCII text on an RTU line is reported as a framing mismatch
    // rather than as noise or a bad check.
    if (framing == TFraming::rtu && looksAscii(heard.data(), heard.size())) {
        r.kind = TKind::asciiOnRtu;
        return r;
    }
    // Every ASCII frame starts with ':', so any other first byte is taken as binary traffic.
    if (framing == TFraming::ascii && heard.front() != ':') {
        r.kind = TKind::rtuOnAscii;
        return r;
    }
    const TFrameView frame = TFrameView::parse(heard, framing, false);
    switch (frame.check()) {
    case TFrameView::TCheck::ok:
        // The unit is recorded for all three well-formed outcomes, otherUnit included, so callers
        // can name who answered.
        r.unit = frame.unit();
        if (frame.unit() != unit)
            r.kind = TKind::otherUnit;
        else if (frame.exception()) {
            r.kind = TKind::exception;
            r.exceptionCode = frame.exceptionCode();
        } else
            r.kind = TKind::reply;
        return r;
    case TFrameView::TCheck::bad: r.kind = TKind::badCheck; return r;
    case TFrameView::TCheck::incomplete: r.kind = TKind::incomplete; return r;
    case TFrameView::TCheck::notAFrame: r.kind = TKind::noise; return r;
    }
    // Reached only for a check value outside the four cases; r then still says silence.
    return r;
}
