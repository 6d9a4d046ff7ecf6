#pragma once
#include "modbus/ModbusFileRecord.h"

#include <memory>
#include <vector>

// An owning list of file records.
class TModbusFileRecordList {
public:
    TModbusFileRecord& add(std::uint16_t fileNumber, std::uint16_t recordNumber, int length);
    // A bad index throws std::out_of_range.
    void remove(int index);
    void clear() { records_.clear(); }
    int count() const { return static_cast<int>(records_.size()); }
    TModbusFileRecord& item(int index);
    const TModbusFileRecord& item(int index) const;

private:
    std::vector<std::unique_ptr<TModbusFileRecord>> records_;
};
