#pragma once
#include <cstdint>
#include <vector>

// One record of a file-record request: file and record number and its registers.
class TModbusFileRecord {
public:
    // Throws "Starting register index is invalid (%d)" when the record would end past 9999.
    TModbusFileRecord(std::uint16_t fileNumber, std::uint16_t recordNumber, int length);

    std::uint16_t FileNumber() const { return fileNumber_; }
    std::uint16_t RecordNumber() const { return recordNumber_; }
    int RecordLength() const { return static_cast<int>(registers_.size()); }
    // Both throw "Register index is invalid (%d)" outside 0 .. RecordLength - 1.
    std::uint16_t Register(int index) const;
    void SetRegister(int index, std::uint16_t value);
    const std::vector<std::uint16_t>& Registers() const { return registers_; }

private:
    void checkIndex(int index) const;

    std::uint16_t fileNumber_;
    std::uint16_t recordNumber_;
    std::vector<std::uint16_t> registers_;
};
