/*
 * Adapts a TModbusClient on a serial TModbusConnection to the controller link. Each request goes
 * out as a client transaction and is remembered by transaction id in m_requests. The client's
 * callbacks later turn the finished transaction into a TLinkOutcome for onReadDone or onWriteDone,
 * and then for the callbacks that only concern the own unit. The constructor from a description
 * builds and owns its connection and client; only that form opens, closes and cleans up. Writes
 * sent through the own-unit helpers also keep their purpose in m_pending by id. When the port
 * closes, every request still followed receives a notSent outcome.
 */
#include "link/SerialControllerLink.h"

#include "link/PortOpenFailure.h"
#include "modbus/FunctionCode.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "modbus/ModbusError.h"
#include "modbus/SerialPort.h"

#include <vector>

// Borrowed client: m_ownConnection stays null, so open(), close() and the destructor do nothing,
// and this constructor installs no client callbacks.
TSerialControllerLink::TSerialControllerLink(TModbusClient* client)
    : m_client(client)
{
}

TSerialControllerLink::TSerialControllerLink(const TLinkDescription& d)
    : m_ownConnection(std::make_unique<TModbusConnection>()),
      m_ownClient(std::make_unique<TModbusClient>()),
      m_client(m_ownClient.get())
{
    TModbusConnection& c = *m_ownConnection;
    c.SetPort(d.serialPort);
    TBaudRate rate = brCustom;
    // Scans the enumerated rates from br110 up to, but not including, brCustom for one whose value
    // equals d.baud. When none matches, rate stays brCustom and the number itself is set as a
    // custom rate.
    for (int r = br110; r < brCustom; ++r)
        if (baudRateValue(static_cast<TBaudRate>(r)) == d.baud)
            rate = static_cast<TBaudRate>(r);
    if (rate == brCustom)
        c.SetCustomBaudRate(d.baud);
    else
        c.SetBaudRate(rate);
    c.SetParity(d.parity);
    c.SetStopBits(d.stopBits);
    c.SetDataBits(d.dataBits);
    c.SetFlowControl(d.flowControl);
    c.SetTransmissionMode(d.framing);
    c.SetStrictFrameEnd(d.strictFrameEnd);
    c.SetEchoQueryBeforeReply(d.echoQueryBeforeReply);
    c.SetReceiveTimeout(static_cast<std::uint32_t>(d.replyTimeoutMs));
    // A negative window leaves the connection's own late-reply setting untouched.
    if (d.lateReplyWindowMs >= 0)
        c.SetLateReplyWindow(static_cast<std::uint32_t>(d.lateReplyWindowMs));
    c.SetMaxRetries(d.maxRetries);
    m_client->SetConnection(&c);
    m_client->SetServerAddress(d.unit);
    listenToClient();
    // Also marks the link open when the connection opens by a path other than open().
    c.OnAfterOpen = [this](TModbusConnection*) { changeState(TLinkOpenState::open); };
    c.OnAfterClose = [this](TModbusConnection*) {
        // close() finishes its own closing; any other closing of the port ends the link here.
        if (openState() != TLinkOpenState::closing)
            portClosed();
    };
    changeState(TLinkOpenState::closed);
}

TSerialControllerLink::~TSerialControllerLink()
{
    // A borrowed connection's callbacks are left alone.
    if (!m_ownConnection)
        return;
    // Clearing the callbacks before Close() keeps OnAfterClose from calling portClosed on an
    // object being destroyed, and keeps later results away from it.
    m_ownConnection->OnAfterOpen = nullptr;
    m_ownConnection->OnAfterClose = nullptr;
    m_ownConnection->OnFrameSend = nullptr;
    m_ownConnection->OnFrameReceive = nullptr;
    m_client->OnHoldingRegistersRead = nullptr;
    m_client->OnTransactionProcessed = nullptr;
    m_ownConnection->Close();
}

TModbusConnection* TSerialControllerLink::connection() const
{
    return m_client->Connection();
}

bool TSerialControllerLink::asciiFraming() const
{
    // Without a connection the link counts as RTU.
    return connection() && connection()->TransmissionMode() == tmASCII;
}

void TSerialControllerLink::open()
{
    // Only an owned connection can be opened.
    if (!m_ownConnection || isOpen())
        return;
    changeState(TLinkOpenState::opening);
    try {
        m_ownConnection->Open();
    } catch (const EModbusError& e) {
        // The device path shown comes from the configured port name through
        // TSerialPort::devicePath.
        const QString device = QString::fromStdString(TSerialPort::devicePath(m_ownConnection->Port().toStdString()));
        TLinkFailure failure;
        failure.kind = TLinkFailure::TKind::portOpen;
        failure.where = device;
        failure.systemError = e.systemError();
        // Uses the TPortOpenFailure text when there is a system error number, else the error's
        // detail, else the port name with the exception message.
        failure.detail = e.systemError() != 0 ? TPortOpenFailure::text(device, e.systemError())
                         : !e.detail().empty() ? QString::fromStdString(e.detail())
                                               : QStringLiteral("%1: %2").arg(m_ownConnection->Port(),
                                                                              QString::fromLocal8Bit(e.what()));
        failure.systemText = QString::fromLocal8Bit(e.what());
        if (!e.detail().empty())
            failure.systemText += QStringLiteral(" (%1)").arg(QString::fromStdString(e.detail()));
        fail(failure);
        // Returning here keeps the state from being set to open after the failure.
        return;
    }
    changeState(TLinkOpenState::open);
}

void TSerialControllerLink::close()
{
    if (!m_ownConnection || openState() == TLinkOpenState::closed || openState() == TLinkOpenState::failed)
        return;
    // The closing state is set before Close(), so OnAfterClose skips portClosed and it runs
    // exactly once, on the next line.
    changeState(TLinkOpenState::closing);
    m_ownConnection->Close();
    portClosed();
}

void TSerialControllerLink::portClosed()
{
    // This guard makes a second call after the link has already closed do nothing.
    if (openState() == TLinkOpenState::closed || openState() == TLinkOpenState::failed)
        return;
    // The transactions the closed connection dropped never come back: they end as not sent.
    std::map<std::uint32_t, TFollowed> waiting;
    // The followed requests are swapped into a local map before any callback runs. A callback that
    // sends a new request then lands in the fresh m_requests and is not handed notSent.
    waiting.swap(m_requests);
    m_pending.clear();
    changeState(TLinkOpenState::closed);
    TLinkOutcome notSent;
    notSent.kind = TLinkOutcome::TKind::notSent;
    // Outcomes are handed out in ascending id order, since the map is keyed by id.
    for (const auto& [id, f] : waiting) {
        if (f.kind == TLinkRequest::TKind::read) {
            if (onReadDone)
                onReadDone(f.unit, f.first, f.count, notSent);
        } else if (onWriteDone) {
            onWriteDone(f.unit, f.purpose, notSent);
        }
    }
}

int TSerialControllerLink::replyTimeoutMs() const
{
    const TModbusConnection* connection = m_client->Connection();
    // Returns 0 without a connection.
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
    // The map keeps at most maxFollowed entries, dropping the lowest id first. A dropped
    // transaction's result then reaches only the unfollowed path of transactionProcessed.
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
    // Read values are parked in the followed entry by id and handed on only when
    // transactionProcessed finishes the same id. Values for an id no longer followed are dropped.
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
    // Counts the whole queue, for every unit. At the limit nothing is sent and nothing is
    // reported.
    if (m_client->Connection()->queuedTransactionCount() < maxQueuedPolls)
        follow(m_client->ReadHoldingRegisters(first, count, 0), TLinkRequest::read(ownUnit(), first, count));
}

void TSerialControllerLink::writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose)
{
    const std::uint32_t id = m_client->WriteSingleRegister(reg, value, 0);
    // The purpose kept in m_pending is erased when the transaction finishes, on whichever path.
    m_pending[id] = purpose;
    follow(id, TLinkRequest::writeSingle(ownUnit(), reg, value, purpose));
}

void TSerialControllerLink::writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                                   TWritePurpose purpose)
{
    // Copied because the client takes a vector.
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
    // The framing is read again at each frame, so a mode change after setFrameBus shows in what is
    // published.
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
    // A time-out also publishes a noReply marker carrying no bytes.
    if (m_bus && info.ReplyStatus == rsTimeout) {
        const bool ascii = m_client->Connection() && m_client->Connection()->TransmissionMode() == tmASCII;
        m_bus->publish(TFrameKind::noReply, ascii ? TFraming::ascii : TFraming::rtu, nullptr, 0);
    }
    if (const auto followed = m_requests.find(info.ID); followed != m_requests.end()) {
        // Moved out and erased before any callback runs, so a callback may send new requests.
        TFollowed f = std::move(followed->second);
        m_requests.erase(followed);
        m_pending.erase(info.ID);
        TLinkOutcome outcome = outcomeOf(info);
        // Only the own unit's results reach onReadFailed, onWriteConfirmed and onWriteFailed;
        // other units get only onReadDone or onWriteDone.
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
    // Unfollowed transactions: a read reports only its failure, since its words have no entry to
    // travel in.
    if (command == FunctionCode::readHoldingRegisters) {
        if (info.ReplyStatus != rsSuccess && onReadFailed)
            onReadFailed(info.ReplyStatus == rsException ? info.RawExceptionCode : std::uint8_t{0});
        return;
    }
    // Function codes 6 and 16 are the single and multiple register writes.
    if (command != 6 && command != 16)
        return;
    // Only a write sent through the own-unit helpers, and so kept in m_pending, is reported.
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
