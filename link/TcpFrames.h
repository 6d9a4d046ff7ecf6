#pragma once
#include <cstdint>
#include <span>
#include <vector>

// Modbus RTU request frames as the TCP gateway carries them, byte for byte:
// address, function, data, CRC-16 low byte first.
class TTcpFrames {
public:
    static constexpr std::uint16_t maxWriteCount = 123; // the protocol's limit for function 16

    static std::vector<std::uint8_t> readHoldingRegisters(std::uint8_t address, std::uint16_t first,
                                                          std::uint16_t count);
    static std::vector<std::uint8_t> writeSingleRegister(std::uint8_t address, std::uint16_t reg,
                                                         std::uint16_t value);
    // Empty when there is nothing to write or more than maxWriteCount values.
    static std::vector<std::uint8_t> writeMultipleRegisters(std::uint8_t address, std::uint16_t first,
                                                            std::span<const std::uint16_t> values);
};
