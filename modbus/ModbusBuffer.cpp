/*
 * Keeps one frame's bytes in a vector of fixed capacity, with a cursor and a count of valid bytes.
 * Writes go at the cursor, advance it and grow Size to cover it. Reads only look at the cursor, so
 * callers move it themselves with seek or SetPosition. Room is checked against Capacity, while
 * SetPosition, and so seek, refuse any position outside 0..Size.
 */
#include "modbus/ModbusBuffer.h"

#include "modbus/ModbusError.h"

#include <algorithm>
#include <cstring>

// A negative capacity gives an empty buffer, so every later read or write then fails checkRoom.
TModbusBuffer::TModbusBuffer(int capacity) : bytes_(static_cast<std::size_t>(std::max(capacity, 0)), 0)
{
}

void TModbusBuffer::SetPosition(int position)
{
    if (position == position_)
        return;
    if (position < 0 || position > size_)
        throw EModbusError::format("Buffer position is invalid (%d)", position);
    position_ = position;
}

void TModbusBuffer::SetSize(int size)
{
    if (size == size_)
        return;
    if (size < 0 || size > Capacity())
        throw EModbusError::format("Buffer size is invalid (%d)", size);
    size_ = size;
    // Shrinking pulls the cursor back so that Position never exceeds Size; for example Position 8
    // with SetSize(5) leaves Position 5.
    if (position_ > size_)
        position_ = size_;
}

void TModbusBuffer::seek(TSeekOrigin origin)
{
    switch (origin) {
    case soStart: SetPosition(0); break;
    case soEnd: SetPosition(size_); break;
    // Stepping back at position 0 asks for -1, and stepping forward at Size asks for Size + 1;
    // both throw from SetPosition.
    case soBack1: SetPosition(position_ - 1); break;
    case soForward1: SetPosition(position_ + 1); break;
    case soBack2: SetPosition(position_ - 2); break;
    case soForward2: SetPosition(position_ + 2); break;
    }
}

void TModbusBuffer::checkRoom(int count) const
{
    // Example: with Capacity 256 and Position 250, checkRoom(6) passes and checkRoom(7) throws.
    if (Capacity() - position_ < count)
        throw EModbusError("There is not enough space in the buffer to perform the requested action");
}

void TModbusBuffer::writeByte(std::uint8_t value)
{
    checkRoom(1);
    bytes_[position_++] = value;
    // Overwriting inside the valid bytes leaves Size unchanged; writing past their end extends it
    // to the new cursor.
    size_ = std::max(size_, position_);
}

void TModbusBuffer::writeWord(std::uint16_t value)
{
    checkRoom(2);
    // Big-endian, high byte first: 0x1234 is stored as 0x12 then 0x34; writeWordNative stores the
    // same value as 0x34 then 0x12.
    bytes_[position_++] = static_cast<std::uint8_t>(value >> 8);
    bytes_[position_++] = static_cast<std::uint8_t>(value);
    size_ = std::max(size_, position_);
}

void TModbusBuffer::writeWordNative(std::uint16_t value)
{
    checkRoom(2);
    bytes_[position_++] = static_cast<std::uint8_t>(value);
    bytes_[position_++] = static_cast<std::uint8_t>(value >> 8);
    size_ = std::max(size_, position_);
}

std::uint8_t TModbusBuffer::readByte() const
{
    // The cursor stays where it is after the read; TFrameReader advances it with seek after each
    // value.
    checkRoom(1);
    return bytes_[position_];
}

std::uint16_t TModbusBuffer::readWord() const
{
    checkRoom(2);
    return static_cast<std::uint16_t>(bytes_[position_] << 8 | bytes_[position_ + 1]);
}

std::uint16_t TModbusBuffer::readWordNative() const
{
    checkRoom(2);
    return static_cast<std::uint16_t>(bytes_[position_] | bytes_[position_ + 1] << 8);
}

void TModbusBuffer::readBytes(std::uint8_t* target, int count) const
{
    // A zero or negative count copies nothing and skips the room check, so memcpy is never reached
    // with such a count.
    if (count <= 0)
        return;
    checkRoom(count);
    std::memcpy(target, bytes_.data() + position_, static_cast<std::size_t>(count));
}
