#include "link/SerialControllerLink.h"

#include "modbus/FunctionCode.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"

#include <vector>

TSerialControllerLink::TSerialControllerLink(TModbusClient* client)
    : m_client(client)
{
}

int TSerialControllerLink::replyTimeoutMs() const
{
    const TModbusConnection* connection = m_client->Connection();
    return connection ? static_cast<int>(connection->ReceiveTimeout()) : 0;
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

void TSerialControllerLink::setFrameBus(TFrameBus* bus)
{
    m_bus = bus;
    TModbusConnection* connection = m_client->Connection();
    if (!connection)
        return;
    const auto framing = [connection] {
        return connection->TransmissionMode() == tmASCII ? TFraming::ascii : TFraming::rtu;
    };
    if (!bus) {
        connection->OnFrameSend = nullptr;
        connection->OnFrameReceive = nullptr;
        return;
    }
    connection->OnFrameSend = [bus, framing](TModbusConnection*, const TFrameData& data) {
        bus->publish(TFrameKind::sent, framing(), data);
    };
    connection->OnFrameReceive = [bus, framing](TModbusConnection*, const TFrameData& data) {
        bus->publish(TFrameKind::received, framing(), data);
    };
}

void TSerialControllerLink::transactionProcessed(const TTransactionInfo& info, std::uint8_t command)
{
    if (m_bus && info.ReplyStatus == rsTimeout) {
        const bool ascii = m_client->Connection() && m_client->Connection()->TransmissionMode() == tmASCII;
        m_bus->publish(TFrameKind::noReply, ascii ? TFraming::ascii : TFraming::rtu, nullptr, 0);
    }
    if (command == FunctionCode::readHoldingRegisters) {
        if (info.ReplyStatus != rsSuccess && onReadFailed)
            onReadFailed(info.ReplyStatus == rsException ? info.RawExceptionCode : std::uint8_t{0});
        return;
    }
    if (command != 6 && command != 16)
        return;
    const auto it = m_pending.find(info.ID);
    if (it == m_pending.end())
        return;
    const TWritePurpose purpose = it->second;
    m_pending.erase(it);
    if (info.ReplyStatus == rsSuccess) {
        if (onWriteConfirmed)
            onWriteConfirmed(purpose);
        return;
    }
    if (!onWriteFailed)
        return;
    // An exception reply names its code; anything else (time-out, a broken or
    // foreign reply) means no valid reply came.
    onWriteFailed(TWriteFailure{purpose, info.ReplyStatus == rsException ? info.RawExceptionCode : std::uint8_t{0}});
}
