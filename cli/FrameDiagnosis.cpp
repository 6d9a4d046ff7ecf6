#include "cli/FrameDiagnosis.h"

#include "link/Crc16.h"

#include <algorithm>
#include <cstdio>

namespace {
bool rtuFrameValid(const std::vector<std::uint8_t>& bytes, std::size_t length)
{
    if (length < 4 || length > bytes.size())
        return false;
    const std::uint16_t crc = CRC16(bytes.data(), length - 2);
    return bytes[length - 2] == (crc & 0xFF) && bytes[length - 1] == (crc >> 8);
}

// The length of a well-formed RTU reply at the start of 'bytes', or 0.
std::size_t rtuReplyLength(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 4)
        return 0;
    const std::uint8_t function = bytes[1];
    std::size_t length = 0;
    if (function & 0x80)
        length = 5;
    else if (function == 3 && bytes.size() >= 3)
        length = 5u + bytes[2];
    else if (function == 6 || function == 16)
        length = 8;
    return rtuFrameValid(bytes, length) ? length : 0;
}

bool looksAscii(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty() || bytes.front() != ':')
        return false;
    return std::all_of(bytes.begin() + 1, bytes.end(), [](std::uint8_t b) {
        return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f') || b == '\r' || b == '\n';
    });
}

std::string hex(std::uint8_t b)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}
} // namespace

std::string TFrameDiagnosis::exceptionName(std::uint8_t code)
{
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
    if (heard.empty())
        return TCtlError(TExitCode::noReply, "no reply from unit " + unitText + "; check " + linkHint);
    if (!request.empty() && heard.size() >= request.size()
        && std::equal(request.begin(), request.end(), heard.begin()))
        return TCtlError(TExitCode::echo,
                         "our own request came back: the adapter repeats what it sends (a two-wire adapter "
                         "without echo suppression); switch its echo off, or use one that suppresses it");
    if (framing == TFraming::rtu && looksAscii(heard))
        return TCtlError(TExitCode::wrongFraming,
                         "ASCII frames heard on an RTU link: set the controller to RTU, or add --ascii");
    if (framing == TFraming::ascii && !heard.empty() && heard.front() != ':')
        return TCtlError(TExitCode::wrongFraming,
                         "binary (RTU) bytes heard on an ASCII link: set the controller to ASCII, or leave out --ascii");
    if (const std::size_t length = rtuReplyLength(heard); length > 0 && heard[0] != unit)
        return TCtlError(TExitCode::otherUnit, "a reply came from unit " + std::to_string(heard[0]) +
                                                   ", not from unit " + unitText + "; check --unit");
    if (const std::size_t length = rtuReplyLength(heard); length > 0 && (heard[1] & 0x80))
        return TCtlError(TExitCode::exception, "unit " + unitText + " refused the request: exception " +
                                                   hex(heard[2]) + " (" + exceptionName(heard[2]) + ")");
    return TCtlError(TExitCode::badReply, "unit " + unitText + " sent " + std::to_string(heard.size()) +
                                              " bytes that make no valid reply (first byte " + hex(heard[0]) +
                                              "); check " + linkHint);
}
