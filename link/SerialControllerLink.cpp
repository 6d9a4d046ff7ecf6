#include "link/SerialControllerLink.h"

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"

#include <vector>

TSerialControllerLink::TSerialControllerLink(TModbusClient* client)
    : m_client(client)
{
}

void TSerialControllerLink::readHoldingRegisters(std::uint16_t first, std::uint16_t count)
{
    if (m_client->Connection()->queuedTransactionCount() < maxQueuedPolls)
        m_client->ReadHoldingRegisters(first, count, 0);
}

void TSerialControllerLink::writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose)
{
    m_pending[m_client->WriteSingleRegister(reg, value, 0)] = purpose;
}

void TSerialControllerLink::writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                                   TWritePurpose purpose)
{
    const std::vector<std::uint16_t> words(values.begin(), values.end());
    m_pending[m_client->WriteMultipleRegisters(first, words, 0)] = purpose;
}

void TSerialControllerLink::transactionProcessed(const TTransactionInfo& info, std::uint8_t command)
{
    if (command == 3) {
        if (info.ReplyStatus != rsSuccess && onReadFailed)
            onReadFailed();
        return;
    }
    if (command != 6 && command != 16)
        return;
    const auto it = m_pending.find(info.ID);
    if (it == m_pending.end())
        return;
    const TWritePurpose purpose = it->second;
    m_pending.erase(it);
    if (info.ReplyStatus == rsSuccess || !onWriteFailed)
        return;
    // An exception reply names its code; anything else (time-out, a broken or
    // foreign reply) means no valid reply came.
    onWriteFailed(TWriteFailure{purpose, info.ReplyStatus == rsException ? info.RawExceptionCode : std::uint8_t{0}});
}
