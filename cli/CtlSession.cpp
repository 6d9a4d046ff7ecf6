#include "cli/CtlSession.h"

#include "cli/FrameDiagnosis.h"
#include "config/Endpoint.h"
#include "link/PortOpenFailure.h"
#include "link/SerialControllerLink.h"
#include "link/TcpControllerLink.h"
#include "link/TcpFrames.h"
#include "modbus/FunctionCode.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "modbus/ModbusError.h"
#include "modbus/ModbusFrame.h"
#include "modbus/PortHolder.h"
#include "modbus/SerialPort.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>

namespace {
TBaudRate baudRateOf(std::uint32_t bitsPerSecond)
{
    for (int r = br110; r < brCustom; ++r)
        if (baudRateValue(static_cast<TBaudRate>(r)) == bitsPerSecond)
            return static_cast<TBaudRate>(r);
    return brCustom;
}
} // namespace

TCtlSession::TCtlSession(const TCtlOptions& options)
    : options(options), replies(options.unit)
{
    clock.start();
}

TCtlSession::~TCtlSession()
{
    if (connection)
        connection->Close();
    if (socket)
        socket->abort();
}

void TCtlSession::open()
{
    if (options.link == TCtlOptions::TLinkKind::tcp)
        openTcp();
    else
        openSerial();
}

void TCtlSession::openTcp()
{
    socket = std::make_unique<QTcpSocket>();
    const QString where = TEndpoint::text(options.host, options.tcpPort);
    std::optional<QString> error;
    connect(socket.get(), &QTcpSocket::errorOccurred, this, [&](QAbstractSocket::SocketError) {
        if (!error)
            error = socket->errorString();
        wake();
    });
    connect(socket.get(), &QTcpSocket::connected, this, [this] { wake(); });
    socket->connectToHost(options.host, options.tcpPort);
    // The time-out of a reply bounds the connection too: a gateway that does
    // not take the connection in that time would not answer a request either.
    wait([&] { return socket->state() == QAbstractSocket::ConnectedState || error.has_value(); }, options.timeoutMs);
    if (socket->state() != QAbstractSocket::ConnectedState)
        throw TCtlError(TExitCode::connectFailed,
                        QStringLiteral("cannot connect to the gateway at %1: %2")
                            .arg(where, error.value_or(QStringLiteral("no answer in %1 ms (--timeout)").arg(options.timeoutMs)))
                            .toStdString());
    disconnect(socket.get(), nullptr, this, nullptr);
    tcpLink = std::make_unique<TTcpControllerLink>(socket.get(), replies, options.unit);
    tcpLink->setTimeoutMs(options.timeoutMs);
    tcpLink->onWriteFailed = [this](const TWriteFailure& f) {
        writeFailure = f;
        wake();
    };
    tcpLink->onReadFailed = [this](std::uint8_t) {
        readMissed = true;
        wake();
    };
    connect(socket.get(), &QTcpSocket::readyRead, this, [this] { tcpRead(); });
    connect(socket.get(), &QTcpSocket::disconnected, this, [this] {
        lost = true;
        wake();
    });
}

void TCtlSession::tcpRead()
{
    const QByteArray bytes = socket->readAll();
    // While the link holds the line after a time-out, the gateway's bytes start its quiet over.
    tcpLink->bytesArrived();
    const std::vector<std::uint8_t> chunk(bytes.begin(), bytes.end());
    heard.insert(heard.end(), chunk.begin(), chunk.end());
    frame(false, chunk);
    for (const TTcpReply& reply : replies.feed(chunk.data(), chunk.size())) {
        if (reply.isReadBlock) {
            // The link sends one request at a time: the next may leave now.
            tcpLink->readAnswered(reply);
            if (reply.firstRegister == wantedFirst && reply.unit == options.unit)
                readResult = reply.words;
        } else if (FunctionCode::isException(reply.function) &&
                   FunctionCode::withoutException(reply.function) == FunctionCode::readHoldingRegisters) {
            failure = TCtlError(TExitCode::exception,
                                "unit " + std::to_string(options.unit) + " refused the read: exception " +
                                    std::to_string(reply.exceptionCode) + " (" +
                                    TFrameDiagnosis::exceptionName(reply.exceptionCode) + ")");
        } else {
            tcpLink->replyArrived(reply);
        }
    }
    wake();
}

void TCtlSession::openSerial()
{
    connection = std::make_unique<TModbusConnection>();
    client = std::make_unique<TModbusClient>();
    try {
        connection->SetPort(options.serialPort);
        const TBaudRate rate = baudRateOf(options.baud);
        if (rate == brCustom)
            connection->SetCustomBaudRate(options.baud);
        else
            connection->SetBaudRate(rate);
        connection->SetParity(options.parity == 'E' ? psEven : options.parity == 'O' ? psOdd : psNone);
        connection->SetStopBits(options.stopBits == 2 ? sb2 : sb1);
        connection->SetDataBits(options.dataBits == 7 ? db7 : db8);
        connection->SetTransmissionMode(options.ascii ? tmASCII : tmRTU);
        connection->SetReceiveTimeout(static_cast<std::uint32_t>(options.timeoutMs));
        connection->SetMaxRetries(1); // one attempt: a script decides itself whether to try again
        connection->OnFrameSend = [this](TModbusConnection*, const TFrameData& data) {
            lastRequest = data;
            frame(true, data);
        };
        connection->OnFrameReceive = [this](TModbusConnection*, const TFrameData& data) {
            heard.insert(heard.end(), data.begin(), data.end());
            frame(false, data);
        };
        client->SetConnection(connection.get());
        client->SetServerAddress(options.unit);
        connection->Open();
    } catch (const EModbusError& e) {
        throw openFailure(options.serialPort.toStdString(), e.systemError(), e.what(), e.detail());
    }
    serialLink = std::make_unique<TSerialControllerLink>(client.get());
    serialLink->onWriteFailed = [this](const TWriteFailure& f) {
        writeFailure = f;
        wake();
    };
    client->OnHoldingRegistersRead = [this](TModbusClient*, const TTransactionInfo& info, std::uint16_t startReg,
                                            std::uint16_t, const TModbusClient::TRegValues& values) {
        serialRead(info, startReg, values);
        wake();
    };
    client->OnTransactionProcessed = [this](TModbusClient*, const TTransactionInfo& info, std::uint8_t command, bool) {
        serialLink->transactionProcessed(info, command);
        wake();
    };
}

void TCtlSession::serialRead(const TTransactionInfo& info, std::uint16_t startReg,
                             const std::vector<std::uint16_t>& values)
{
    if (info.ReplyStatus == rsSuccess) {
        if (startReg == wantedFirst)
            readResult = values;
        return;
    }
    serialFailed(info);
}

void TCtlSession::serialFailed(const TTransactionInfo& info)
{
    const std::string unit = std::to_string(options.unit);
    if (info.ReplyStatus == rsOtherServer && heard.size() < 2)
        failure = TCtlError(TExitCode::otherUnit, "a reply came from another unit, not from unit " + unit +
                                                      "; check --unit");
    else if (info.ReplyStatus == rsException)
        failure = TCtlError(TExitCode::exception, "unit " + unit + " refused the request: exception " +
                                                      std::to_string(info.RawExceptionCode) + " (" +
                                                      TFrameDiagnosis::exceptionName(info.RawExceptionCode) + ")");
    else
        failure = TFrameDiagnosis::diagnose(lastRequest, heard, options.unit,
                                            framing(),
                                            options.linkHint().toStdString());
}

void TCtlSession::frame(bool sent, const std::vector<std::uint8_t>& bytes)
{
    if (onFrame && !bytes.empty())
        onFrame(clock.elapsed(), sent, bytes);
}

TFrameDiagnosis::TFraming TCtlSession::framing() const
{
    if (options.link == TCtlOptions::TLinkKind::tcp)
        return TFrameDiagnosis::TFraming::rtuOverTcp;
    return options.ascii ? TFrameDiagnosis::TFraming::ascii : TFrameDiagnosis::TFraming::rtu;
}

TControllerLink& TCtlSession::link()
{
    if (tcpLink)
        return *tcpLink;
    return *serialLink;
}

void TCtlSession::begin(std::vector<std::uint8_t> request)
{
    readResult.reset();
    writeFailure.reset();
    failure.reset();
    readMissed = false;
    heard.clear();
    if (tcpLink) {
        lastRequest = request;
        frame(true, request);
    }
}

void TCtlSession::wait(const std::function<bool()>& done, int limitMs)
{
    QEventLoop loop;
    QTimer limit;
    bool timedOut = false;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    limit.start(limitMs);
    waiting = &loop;
    // Every reply, failure or closing calls wake(); the condition is looked at again then.
    while (!done() && !lost && !timedOut)
        loop.exec();
    waiting = nullptr;
}

void TCtlSession::wake()
{
    if (waiting)
        waiting->quit();
}

void TCtlSession::failNoValidReply()
{
    if (failure)
        throw *failure;
    if (lost)
        throw TCtlError(TExitCode::linkLost, "the link closed while waiting for unit " +
                                                 std::to_string(options.unit) + " to reply");
    throw TFrameDiagnosis::diagnose(lastRequest, heard, options.unit,
                                    framing(),
                                    options.linkHint().toStdString());
}

std::vector<std::uint16_t> TCtlSession::read(std::uint16_t first, std::uint16_t count)
{
    begin(tcpLink ? TTcpFrames::readHoldingRegisters(options.unit, first, count) : std::vector<std::uint8_t>{});
    wantedFirst = first;
    if (tcpLink)
        replies.reset();
    link().readHoldingRegisters(first, count);
    // Both links report their own time-out; the extra second only guards against
    // none coming. The TCP link may first hold the line quiet after an earlier
    // time-out, so a reply that comes late cannot pass for this one's.
    const int hold = tcpLink && tcpLink->holdingForLateReply()
                         ? static_cast<int>(ModbusFrame::lateReplyWindowMs(static_cast<std::uint32_t>(options.timeoutMs)))
                         : 0;
    wait([&] { return readResult.has_value() || failure.has_value() || readMissed; },
         options.timeoutMs + hold + 1000);
    if (readResult && readResult->size() == count)
        return *readResult;
    failNoValidReply();
}

void TCtlSession::writeSingle(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose)
{
    begin(tcpLink ? TTcpFrames::writeSingleRegister(options.unit, reg, value) : std::vector<std::uint8_t>{});
    link().writeSingleRegister(reg, value, purpose);
    finishWrite(purpose);
}

void TCtlSession::writeMultiple(std::uint16_t first, std::span<const std::uint16_t> values, TWritePurpose purpose)
{
    begin(tcpLink ? TTcpFrames::writeMultipleRegisters(options.unit, first, values) : std::vector<std::uint8_t>{});
    link().writeMultipleRegisters(first, values, purpose);
    finishWrite(purpose);
}

void TCtlSession::finishWrite(TWritePurpose purpose)
{
    const auto pending = [&] { return tcpLink ? tcpLink->pendingWrites() : serialLink->pendingWrites(); };
    wait([&] { return pending() == 0 || writeFailure.has_value(); }, options.timeoutMs + 1000);
    if (!writeFailure && pending() == 0)
        return;
    if (writeFailure && writeFailure->exceptionCode != 0)
        throw TCtlError(TExitCode::exception,
                        TControllerLink::what(purpose).toStdString() + ": exception " +
                            std::to_string(writeFailure->exceptionCode) + " (" +
                            TFrameDiagnosis::exceptionName(writeFailure->exceptionCode) + ")");
    failNoValidReply();
}


TCtlError TCtlSession::openFailure(const std::string& port, int systemError, const std::string& what,
                                   const std::string& detail)
{
    switch (TPortOpenFailure::reason(systemError)) {
    case TPortOpenFailure::TReason::missing:
        return TCtlError(TExitCode::noPort, "the serial port " + port + " does not exist");
    case TPortOpenFailure::TReason::permission:
        return TCtlError(TExitCode::permission,
                         "permission denied on " + port +
                             ": join the group that owns it (on Debian: sudo adduser $USER dialout, then log in again)");
    case TPortOpenFailure::TReason::busy: {
        const std::string device = TSerialPort::devicePath(port);
        const std::optional<TPortHolder> holder = TPortHolder::find(device);
        return TCtlError(TExitCode::noPort, "the port " + device + " is in use by " +
                                                (holder ? holder->text() : std::string("another program")));
    }
    case TPortOpenFailure::TReason::other: break;
    }
    return TCtlError(TExitCode::noPort, "cannot open " + port + ": " + what + (detail.empty() ? "" : " (" + detail + ")"));
}
