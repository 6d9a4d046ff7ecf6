#pragma once
// One Modbus frame read from bytes as they were sent or heard, in RTU (with
// its CRC) or ASCII (':' ... LRC CR LF) framing: its unit, function and data,
// whether it is complete, and whether its check holds. Plain parsing, shared by
// the traffic monitor, the link diagnostics and the session replay.
#include "link/FrameEvent.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TFrameView {
public:
    enum class TCheck : std::uint8_t {
        ok,         // complete, and its CRC or LRC holds
        bad,        // complete, and its CRC or LRC does not hold
        incomplete, // shorter than its function code and byte count say
        notAFrame,  // fewer than two bytes, ASCII that is not hex, an unknown function
    };

    // The frame at the start of 'bytes'. A request is sized by the request
    // layout of its function, a reply by the reply layout.
    static TFrameView parse(const std::uint8_t* bytes, std::size_t size, TFraming framing, bool request);
    static TFrameView parse(const std::vector<std::uint8_t>& bytes, TFraming framing, bool request)
    {
        return parse(bytes.data(), bytes.size(), framing, request);
    }

    TCheck check() const { return m_check; }
    bool valid() const { return m_check == TCheck::ok; }
    std::uint8_t unit() const { return m_unit; }
    // As on the wire: bit 7 set on an exception reply.
    std::uint8_t function() const { return m_function; }
    bool exception() const { return (m_function & 0x80) != 0; }
    std::uint8_t exceptionCode() const { return exception() && !m_data.empty() ? m_data[0] : 0; }
    // The bytes between the function code and the check.
    const std::vector<std::uint8_t>& data() const { return m_data; }
    // The big-endian word at byte 'at' of the data, 0 past its end.
    std::uint16_t word(std::size_t at) const;
    // Bytes of the input this frame takes (RTU: with its CRC; ASCII: to the LF,
    // or to the end of the input if it has none).
    std::size_t length() const { return m_length; }

    // A read request's first register and count (function 3, valid or not).
    std::uint16_t firstRegister() const { return word(0); }
    std::uint16_t registerCount() const { return word(2); }
    // A read reply's words (function 3: the byte count, then the words).
    std::vector<std::uint16_t> readWords() const;

private:
    TCheck m_check = TCheck::notAFrame;
    std::uint8_t m_unit = 0;
    std::uint8_t m_function = 0;
    std::vector<std::uint8_t> m_data;
    std::size_t m_length = 0;
};
