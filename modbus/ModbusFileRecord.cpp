/*
 * Holds the registers of one file record, zero-filled at construction, and bounds-checks every
 * indexed access to them.
 */
#include "modbus/ModbusFileRecord.h"

#include "modbus/ModbusError.h"

TModbusFileRecord::TModbusFileRecord(std::uint16_t fileNumber, std::uint16_t recordNumber, int length)
    : fileNumber_(fileNumber), recordNumber_(recordNumber)
{
    // The last register is recordNumber + length - 1. Record 9990 with length 10 ends at 9999 and
    // passes; with length 11 it throws. Length 0 always passes.
    if (length < 0 || recordNumber + length - 1 > 9999)
        throw EModbusError::format("Starting register index is invalid (%d)", recordNumber);
    registers_.assign(static_cast<std::size_t>(length), 0);
}

void TModbusFileRecord::checkIndex(int index) const
{
    if (index < 0 || index >= RecordLength())
        throw EModbusError::format("Register index is invalid (%d)", index);
}

std::uint16_t TModbusFileRecord::Register(int index) const
{
    checkIndex(index);
    return registers_[static_cast<std::size_t>(index)];
}

void TModbusFileRecord::SetRegister(int index, std::uint16_t value)
{
    checkIndex(index);
    registers_[static_cast<std::size_t>(index)] = value;
}
