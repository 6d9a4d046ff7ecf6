/*
 * Builds Modbus RTU request frames as byte vectors: the unit address, the function code (3 to read
 * holding registers, 6 to write one register, 16 to write several), the data as big-endian 16-bit
 * words, then the CRC-16. Each public builder fills the address, function and data, and hands the
 * vector to withCrc(), which appends the checksum last.
 */
#include "link/TcpFrames.h"

#include "link/Crc16.h"

namespace {
void putWord(std::vector<std::uint8_t>& frame, std::uint16_t word)
{
    // High byte first, as every data word in the frame is sent.
    frame.push_back(static_cast<std::uint8_t>(word >> 8));
    frame.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

std::vector<std::uint8_t> withCrc(std::vector<std::uint8_t> frame)
{
    const std::uint16_t crc = CRC16(frame.data(), frame.size());
    // Unlike the data words, the CRC goes low byte first.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}
} // namespace

std::vector<std::uint8_t> TTcpFrames::readHoldingRegisters(std::uint8_t address, std::uint16_t first,
                                                           std::uint16_t count)
{
    std::vector<std::uint8_t> frame{address, 3};
    putWord(frame, first);
    putWord(frame, count);
    return withCrc(std::move(frame));
}

std::vector<std::uint8_t> TTcpFrames::writeSingleRegister(std::uint8_t address, std::uint16_t reg,
                                                          std::uint16_t value)
{
    std::vector<std::uint8_t> frame{address, 6};
    putWord(frame, reg);
    putWord(frame, value);
    return withCrc(std::move(frame));
}

std::vector<std::uint8_t> TTcpFrames::writeMultipleRegisters(std::uint8_t address, std::uint16_t first,
                                                             std::span<const std::uint16_t> values)
{
    // An empty vector tells the caller nothing was built, since no frame is empty.
    if (values.empty() || values.size() > maxWriteCount)
        return {};
    std::vector<std::uint8_t> frame{address, 16};
    putWord(frame, first);
    putWord(frame, static_cast<std::uint16_t>(values.size()));
    // The byte count fits in one byte because the count is at most 123 values, that is 246 bytes.
    frame.push_back(static_cast<std::uint8_t>(2 * values.size()));
    for (std::uint16_t v : values)
        putWord(frame, v);
    return withCrc(std::move(frame));
}
