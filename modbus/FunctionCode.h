#pragma once
#include <cstdint>

// Modbus function codes, for the client, the links and the simulator alike.
// Only the three this system sends are named; a reply with exceptionFlag set
// in its function code is an exception reply to the function in the low bits.
namespace FunctionCode {

constexpr std::uint8_t readHoldingRegisters = 3;
constexpr std::uint8_t writeSingleRegister = 6;
constexpr std::uint8_t writeMultipleRegisters = 16;

constexpr std::uint8_t exceptionFlag = 0x80;

constexpr bool isException(std::uint8_t function) { return (function & exceptionFlag) != 0; }
// The function an exception reply answers (the function itself otherwise).
constexpr std::uint8_t withoutException(std::uint8_t function) { return function & 0x7F; }
constexpr bool isWrite(std::uint8_t function)
{
    return function == writeSingleRegister || function == writeMultipleRegisters;
}

} // namespace FunctionCode
