#pragma once
#include <cstddef>
#include <cstdint>

// Modbus CRC-16 (initial 0xFFFF, reflected polynomial 0xA001, no final
// inversion) of the first `count` bytes. Sent low byte first on the wire; it is
// also the code the controller keeps for each of its password texts.
std::uint16_t CRC16(const std::uint8_t* bytes, std::size_t count);
