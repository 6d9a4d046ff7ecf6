/*
 * Builds Modbus request PDUs byte by byte (read 3, write-single 6, write-multiple 16) and wraps
 * them as RTU frames: address, PDU, then the link's CRC-16 low byte first. The remaining helpers
 * concatenate frames, convert between Bytes and QByteArray for the socket, and unpack the words of
 * a read reply.
 */
#pragma once
// Request builders for the simulator tests: PDUs by hand, RTU frames with the
// link's CRC-16.
#include "link/Crc16.h"

#include <QByteArray>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

// Big-endian, as Modbus sends words: 0x4EE9 becomes 0x4E then 0xE9.
inline void put(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

inline Bytes readPdu(std::uint16_t first, std::uint16_t count)
{
    Bytes pdu{3};
    put(pdu, first);
    put(pdu, count);
    return pdu;
}

inline Bytes writeSinglePdu(std::uint16_t reg, std::uint16_t value)
{
    Bytes pdu{6};
    put(pdu, reg);
    put(pdu, value);
    return pdu;
}

inline Bytes writeMultiplePdu(std::uint16_t first, const std::vector<std::uint16_t>& values)
{
    Bytes pdu{16};
    put(pdu, first);
    put(pdu, static_cast<std::uint16_t>(values.size()));
    // The byte count is a single byte, so it is right only for at most 127 values.
    pdu.push_back(static_cast<std::uint8_t>(2 * values.size()));
    for (auto v : values)
        put(pdu, v);
    return pdu;
}

inline Bytes rtu(std::uint8_t address, const Bytes& pdu)
{
    Bytes frame{address};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    // The CRC covers address and PDU, and is appended low byte first, then high byte.
    const std::uint16_t crc = CRC16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline QByteArray qbytes(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

inline Bytes bytes(const QByteArray& data)
{
    return Bytes(data.begin(), data.end());
}

// The register words of a function-3 reply PDU.
inline std::vector<std::uint16_t> words(const Bytes& pdu)
{
    std::vector<std::uint16_t> out;
    // Starts at index 2, past the function code and byte count; a trailing odd byte is ignored.
    // {3, 4, 0x00, 0x0A, 0x01, 0x02} gives {10, 258}.
    for (std::size_t i = 2; i + 1 < pdu.size(); i += 2)
        out.push_back(static_cast<std::uint16_t>((pdu[i] << 8) | pdu[i + 1]));
    return out;
}

} // namespace simtest
