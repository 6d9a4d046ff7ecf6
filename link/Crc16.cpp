#include "link/Crc16.h"

#include "modbus/ModbusFrame.h"

// The serial master's table-driven CRC gives the same word as the bit-by-bit
// definition, faster: the TCP link checks every candidate frame with it.
std::uint16_t CRC16(const std::uint8_t* bytes, std::size_t count)
{
    return ModbusFrame::crc16(bytes, count);
}
