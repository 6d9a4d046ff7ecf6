/*
 * Names Modbus exception codes and turns the bytes heard after a request into a TCtlError.
 * TReplyClassifier sorts the bytes into a kind, and each kind gets an exit code and advice. RTU
 * through a gateway is classified as RTU and changes only the advice given when ASCII is heard.
 */
#include "cli/FrameDiagnosis.h"

#include "link/ReplyClassifier.h"

#include <cstdio>

namespace {
std::string hex(std::uint8_t b)
{
    // Four bytes fit the two hex digits and the terminator.
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}
} // namespace

std::string TFrameDiagnosis::exceptionName(std::uint8_t code)
{
    // Codes that are not listed, such as 7 or 9, fall to the default.
    switch (code) {
    case 1: return "illegal function";
    case 2: return "illegal data address";
    case 3: return "illegal data value";
    case 4: return "server device failure";
    case 5: return "acknowledge";
    case 6: return "server device busy";
    case 8: return "memory parity error";
    case 10: return "gateway path unavailable";
    case 11: return "gateway target device failed to respond";
    default: return "unknown exception";
    }
}

TCtlError TFrameDiagnosis::diagnose(const std::vector<std::uint8_t>& request, const std::vector<std::uint8_t>& heard,
                                    std::uint8_t unit, TFraming framing, const std::string& linkHint)
{
    const std::string unitText = std::to_string(unit);
    using K = TReplyClassifier::TKind;
    const TReplyClassifier::TResult heardKind =
        TReplyClassifier::classify(request, heard, unit, framing == TFraming::ascii ? ::TFraming::ascii : ::TFraming::rtu);
    switch (heardKind.kind) {
    case K::silence:
        return TCtlError(TExitCode::noReply, "no reply from unit " + unitText + "; check " + linkHint);
    case K::echo:
        return TCtlError(TExitCode::echo,
                         "our own request came back: the adapter repeats what it sends (a two-wire adapter "
                         "without echo suppression); switch its echo off, or use one that suppresses it");
    case K::asciiOnRtu:
        // Behind a gateway the user sets the controller's serial side, so --ascii is not offered
        // as a remedy.
        if (framing == TFraming::rtuOverTcp)
            return TCtlError(TExitCode::wrongFraming,
                             "ASCII frames heard through the gateway, which passes raw RTU frames: set the "
                             "controller behind it to RTU");
        return TCtlError(TExitCode::wrongFraming,
                         "ASCII frames heard on an RTU link: set the controller to RTU, or add --ascii");
    case K::rtuOnAscii:
        return TCtlError(TExitCode::wrongFraming,
                         "binary (RTU) bytes heard on an ASCII link: set the controller to ASCII, or leave out --ascii");
    case K::otherUnit:
        return TCtlError(TExitCode::otherUnit, "a reply came from unit " + std::to_string(heardKind.unit) +
                                                   ", not from unit " + unitText + "; check --unit");
    case K::exception:
        return TCtlError(TExitCode::exception, "unit " + unitText + " refused the request: exception " +
                                                   hex(heardKind.exceptionCode) + " (" +
                                                   exceptionName(heardKind.exceptionCode) + ")");
    // A valid reply, a bad check, a short frame and noise all fall through to the bad-reply
    // message.
    case K::reply:
    case K::badCheck:
    case K::incomplete:
    case K::noise: break;
    }
    // For example: "unit 1 sent 5 bytes that make no valid reply (first byte 01); check" followed
    // by the link hint.
    return TCtlError(TExitCode::badReply, "unit " + unitText + " sent " + std::to_string(heard.size()) +
                                              " bytes that make no valid reply (first byte " + hex(heard[0]) +
                                              "); check " + linkHint);
}
