/*
 * Owns file records through unique_ptr, so a reference returned by add or item stays valid while
 * the vector grows, until that record is removed or the list is cleared.
 */
#include "modbus/ModbusFileRecordList.h"

#include <stdexcept>

TModbusFileRecord& TModbusFileRecordList::add(std::uint16_t fileNumber, std::uint16_t recordNumber, int length)
{
    // If the record constructor throws, the list is left unchanged.
    auto record = std::make_unique<TModbusFileRecord>(fileNumber, recordNumber, length);
    records_.push_back(std::move(record));
    return *records_.back();
}

void TModbusFileRecordList::remove(int index)
{
    if (index < 0 || index >= count())
        throw std::out_of_range("File record index is invalid");
    records_.erase(records_.begin() + index);
}

TModbusFileRecord& TModbusFileRecordList::item(int index)
{
    if (index < 0 || index >= count())
        throw std::out_of_range("File record index is invalid");
    return *records_[static_cast<std::size_t>(index)];
}

const TModbusFileRecord& TModbusFileRecordList::item(int index) const
{
    // Delegates to the checked non-const overload and modifies nothing.
    return const_cast<TModbusFileRecordList*>(this)->item(index);
}
