#pragma once
#include <cstdint>
#include <vector>

// One binary Modbus frame (address, function, data, checksum) with a read and
// write position. Reads check room against Capacity, seeks against Size, so a
// parser walking past the valid bytes fails on its seek.
class TModbusBuffer {
public:
    enum TSeekOrigin { soStart, soEnd, soBack1, soForward1, soBack2, soForward2 };

    explicit TModbusBuffer(int capacity);

    int Capacity() const { return static_cast<int>(bytes_.size()); }
    int Position() const { return position_; }
    int Size() const { return size_; }
    void SetPosition(int position);
    void SetSize(int size);
    void seek(TSeekOrigin origin);

    void checkRoom(int count) const;
    void writeByte(std::uint8_t value);
    void writeWord(std::uint16_t value);
    void writeWordNative(std::uint16_t value);
    std::uint8_t readByte() const;
    std::uint16_t readWord() const;
    std::uint16_t readWordNative() const;
    void readBytes(std::uint8_t* target, int count) const;

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }

private:
    std::vector<std::uint8_t> bytes_;
    int position_ = 0;
    int size_ = 0;
};
