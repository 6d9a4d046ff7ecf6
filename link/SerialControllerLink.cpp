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

std::uint8_t TSerialControllerLink::ownUnit() const
{
    return m_client->ServerAddress();
}

void TSerialControllerLink::send(const TLinkRequest& request)
{
    std::uint32_t id = 0;
    switch (request.kind) {
    case TLinkRequest::TKind::read:
        // A silent unit must not let its reads pile up; the others' go on.
        if (m_client->Connection()->queuedTransactionCount(request.unit) >= maxQueuedPolls) {
            if (onReadDone) {
                TLinkOutcome outcome;
                outcome.kind = TLinkOutcome::TKind::notSent;
                onReadDone(request.unit, request.first, request.count, outcome);
            }
            return;
        }
        id = m_client->ReadHoldingRegistersFrom(request.unit, request.first, request.count, 0);
        break;
    case TLinkRequest::TKind::writeSingle:
        id = m_client->WriteSingleRegisterTo(request.unit, request.first,
                                             request.values.empty() ? std::uint16_t{0} : request.values.front(), 0);
        break;
    case TLinkRequest::TKind::writeMultiple:
        id = m_client->WriteMultipleRegistersTo(request.unit, request.first, request.values, 0);
        break;
    }
    follow(id, request);
}

void TSerialControllerLink::follow(std::uint32_t id, const TLinkRequest& request)
{
    TFollowed f;
    f.kind = request.kind;
    f.unit = request.unit;
    f.first = request.first;
    f.count = request.count;
    f.purpose = request.purpose;
    m_requests[id] = std::move(f);
    while (m_requests.size() > maxFollowed)
        m_requests.erase(m_requests.begin());
}

TLinkOutcome TSerialControllerLink::outcomeOf(const TTransactionInfo& info)
{
    TLinkOutcome outcome;
    switch (info.ReplyStatus) {
    case rsSuccess: outcome.kind = TLinkOutcome::TKind::answered; break;
    case rsException:
        outcome.kind = TLinkOutcome::TKind::exception;
        outcome.exceptionCode = info.RawExceptionCode;
        break;
    case rsInvalidFrame:
    case rsInvalidReply: outcome.kind = TLinkOutcome::TKind::invalid; break;
    case rsOtherServer:
    case rsTimeout:
        // Silence after another unit's reply: that reply is what came.
        outcome.kind = info.OtherServerHeard != 0 ? TLinkOutcome::TKind::foreign : TLinkOutcome::TKind::timeout;
        outcome.heardUnit = info.OtherServerHeard;
        break;
    }
    return outcome;
}

void TSerialControllerLink::listenToClient()
{
    m_client->OnHoldingRegistersRead = [this](TModbusClient*, const TTransactionInfo& info, std::uint16_t,
                                              std::uint16_t, const TModbusClient::TRegValues& values) {
        holdingRegistersRead(info, values);
    };
    m_client->OnTransactionProcessed = [this](TModbusClient*, const TTransactionInfo& info, std::uint8_t command,
                                              bool) { transactionProcessed(info, command); };
}

void TSerialControllerLink::holdingRegistersRead(const TTransactionInfo& info, const std::vector<std::uint16_t>& values)
{
    const auto it = m_requests.find(info.ID);
    if (it != m_requests.end() && info.ReplyStatus == rsSuccess)
        it->second.words = values;
}

void TSerialControllerLink::readHoldingRegisters(std::uint16_t first, std::uint16_t count)
{
    if (m_client->Connection()->queuedTransactionCount() < maxQueuedPolls)
        follow(m_client->ReadHoldingRegisters(first, count, 0), TLinkRequest::read(ownUnit(), first, count));
}

void TSerialControllerLink::writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose)
{
    const std::uint32_t id = m_client->WriteSingleRegister(reg, value, 0);
    m_pending[id] = purpose;
    follow(id, TLinkRequest::writeSingle(ownUnit(), reg, value, purpose));
}

void TSerialControllerLink::writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                                   TWritePurpose purpose)
{
    const std::vector<std::uint16_t> words(values.begin(), values.end());
    const std::uint32_t id = m_client->WriteMultipleRegisters(first, words, 0);
    m_pending[id] = purpose;
    follow(id, TLinkRequest::writeMultiple(ownUnit(), first, values, purpose));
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
    if (const auto followed = m_requests.find(info.ID); followed != m_requests.end()) {
        TFollowed f = std::move(followed->second);
        m_requests.erase(followed);
        m_pending.erase(info.ID);
        TLinkOutcome outcome = outcomeOf(info);
        const bool own = f.unit == ownUnit();
        if (f.kind == TLinkRequest::TKind::read) {
            if (outcome.ok())
                outcome.words = std::move(f.words);
            if (onReadDone)
                onReadDone(f.unit, f.first, f.count, outcome);
            if (own && !outcome.ok() && onReadFailed)
                onReadFailed(outcome.failureCode());
            return;
        }
        if (onWriteDone)
            onWriteDone(f.unit, f.purpose, outcome);
        if (!own)
            return;
        if (outcome.ok()) {
            if (onWriteConfirmed)
                onWriteConfirmed(f.purpose);
        } else if (onWriteFailed) {
            onWriteFailed(TWriteFailure{f.purpose, outcome.failureCode()});
        }
        return;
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
