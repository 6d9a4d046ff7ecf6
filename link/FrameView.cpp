/*
 * Reads one Modbus frame from the front of a byte buffer, in ASCII or RTU framing. parse() takes
 * the unit and function and asks pduLength() how long the function's layout makes the PDU. It then
 * either marks the frame incomplete and keeps the data seen so far, or cuts the data to that
 * length and checks the LRC or CRC. word() and readWords() read big-endian registers from the
 * stored data.
 */
#include "link/FrameView.h"

#include "link/Crc16.h"
#include "modbus/FunctionCode.h"

#include <optional>

namespace {
// The PDU length (function code included) a frame's layout gives, from what
// is present so far; nothing while the byte count is not there yet, 0 for an
// unknown function.
std::optional<std::size_t> pduLength(const std::uint8_t* pdu, std::size_t size, bool request)
{
    const std::uint8_t function = pdu[0];
    if (FunctionCode::isException(function))
        return 2;
    switch (function) {
    case FunctionCode::readHoldingRegisters:
        if (request)
            return 5;
        if (size < 2)
            return std::nullopt;
        // The function byte, the byte count, then that many bytes: a byte count of 4 gives 6.
        return 2u + pdu[1];
    case FunctionCode::writeSingleRegister:
        return 5;
    case FunctionCode::writeMultipleRegisters:
        if (!request)
            return 5;
        if (size < 6)
            return std::nullopt;
        // Function, address, count and byte count come before the values, so the byte count sits
        // at pdu[5].
        return 6u + pdu[5];
    default:
        return 0;
    }
}

int hexDigit(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

std::uint16_t TFrameView::word(std::size_t at) const
{
    // Both bytes must be present: with 4 data bytes, word(2) reads bytes 2 and 3, and word(3)
    // gives 0.
    if (at + 1 >= m_data.size())
        return 0;
    return static_cast<std::uint16_t>(m_data[at] << 8 | m_data[at + 1]);
}

std::vector<std::uint16_t> TFrameView::readWords() const
{
    std::vector<std::uint16_t> words;
    if (m_function != 3 || m_data.empty())
        return words;
    const std::size_t count = m_data[0] / 2u;
    // The second bound stops at the data actually held: a byte count of 4 with only 3 data bytes
    // gives one word.
    for (std::size_t i = 0; i < count && 2 + 2 * i < m_data.size(); ++i)
        words.push_back(word(1 + 2 * i));
    return words;
}

TFrameView TFrameView::parse(const std::uint8_t* bytes, std::size_t size, TFraming framing, bool request)
{
    TFrameView v;
    if (framing == TFraming::ascii) {
        if (size < 1 || bytes[0] != ':')
            return v;
        // Hex pairs up to CR LF (or the end of what came).
        std::vector<std::uint8_t> raw;
        std::size_t i = 1;
        bool ended = false;
        for (; i < size; i += 2) {
            if (bytes[i] == '\r') {
                ended = i + 1 < size && bytes[i + 1] == '\n';
                i += ended ? 2 : 1;
                break;
            }
            if (i + 1 >= size)
                return v;
            const int high = hexDigit(bytes[i]);
            const int low = hexDigit(bytes[i + 1]);
            if (high < 0 || low < 0)
                return v;
            raw.push_back(static_cast<std::uint8_t>(high << 4 | low));
        }
        // The length runs through CR LF, or to the end of the input when no CR came.
        v.m_length = std::min(i, size);
        if (raw.size() < 2)
            return v;
        v.m_unit = raw[0];
        v.m_function = raw[1];
        const std::optional<std::size_t> pdu = pduLength(raw.data() + 1, raw.size() - 1, request);
        if (pdu && *pdu == 0)
            return v;
        // raw holds unit, PDU and LRC, so a complete frame needs 1 + pdu + 1 bytes; a missing CR
        // LF or byte count also counts as incomplete.
        if (!ended || !pdu || raw.size() < 1 + *pdu + 1) {
            v.m_check = TCheck::incomplete;
            v.m_data.assign(raw.begin() + 2, raw.end());
            return v;
        }
        v.m_data.assign(raw.begin() + 2, raw.begin() + static_cast<std::ptrdiff_t>(1 + *pdu));
        // Unit, PDU and LRC bytes summed modulo 256 give 0 when the LRC holds.
        std::uint8_t sum = 0;
        for (std::size_t k = 0; k < 1 + *pdu + 1; ++k)
            sum = static_cast<std::uint8_t>(sum + raw[k]);
        // Extra hex pairs before CR LF make the frame bad even when the sum matches.
        v.m_check = raw.size() == 1 + *pdu + 1 && sum == 0 ? TCheck::ok : TCheck::bad;
        return v;
    }
    if (size < 2)
        return v;
    v.m_unit = bytes[0];
    v.m_function = bytes[1];
    const std::optional<std::size_t> pdu = pduLength(bytes + 1, size - 1, request);
    if (pdu && *pdu == 0)
        return v;
    // A read request needs 1 + 5 + 2 = 8 bytes; with fewer, everything after the function is kept
    // as data.
    if (!pdu || size < 1 + *pdu + 2) {
        v.m_check = TCheck::incomplete;
        v.m_length = size;
        v.m_data.assign(bytes + 2, bytes + size);
        return v;
    }
    v.m_length = 1 + *pdu + 2;
    v.m_data.assign(bytes + 2, bytes + 1 + *pdu);
    // The CRC covers unit and PDU and is compared low byte first.
    const std::uint16_t crc = CRC16(bytes, v.m_length - 2);
    v.m_check = bytes[v.m_length - 2] == (crc & 0xFF) && bytes[v.m_length - 1] == (crc >> 8) ? TCheck::ok : TCheck::bad;
    return v;
}
