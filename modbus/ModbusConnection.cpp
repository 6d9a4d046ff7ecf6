/*
 * Owns one serial line for its Modbus clients: it keeps the line and timing settings, opens or
 * hooks the port, and on each opening starts a TTransactionThread worker that carries out the
 * transactions clients queue here. Setters guarded by requireInactive refuse a changed value while
 * the port is open, line settings are applied to an open port at once, and timing values read by
 * the worker go through settingsLock_. The worker never calls handlers itself, except the async
 * send handlers. It posts wake-ups that deliverHandBack answers on this object's thread, passing
 * frames, errors and finished transactions to the events and to the owning client's
 * processTransaction. Each opening gets a new generation number, so wake-ups left from an earlier
 * worker are ignored.
 */
#include "modbus/ModbusConnection.h"

#include "modbus/ModbusClient.h"
#include "modbus/ModbusError.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusTransaction.h"
#include "modbus/SystemClockResolutionEnhancer.h"
#include "modbus/TransactionThread.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {
// One for the whole run, made before any connection exists.
const TSystemClockResolutionEnhancer clockResolution;

// Thrown by requireInactive for the settings that cannot change while the port is open.
const char* const mustBeInactive = "Connection must NOT be active for the requested action to be performed";
} // namespace

TModbusConnection::TModbusConnection(QObject* owner) : QObject(owner)
{
    // Timing values are computed from the default settings, so timingSettings holds a valid silent
    // interval and character time before any setter runs.
    recomputeSilentIntervalTime();
}

TModbusConnection::~TModbusConnection()
{
    // A destructor must not throw, so a failure while closing is shown instead of propagated.
    try {
        SetActive(false);
    } catch (const std::exception& e) {
        showModbusException(QString::fromStdString(e.what()));
    }
    // Set before clients are told, so transactionDone drops any result that is still delivered
    // from now on.
    destroying_ = true;
    // The loop walks a copy, so clients_ may change during connectionDestroyed without breaking
    // the iteration.
    for (TModbusClient* client : std::vector<TModbusClient*>(clients_))
        client->connectionDestroyed(this);
    clients_.clear();
}

// ---- properties ----

void TModbusConnection::requireInactive(bool changed) const
{
    // Only an actual change is refused while active: setting the current value again, for example
    // the same port name, passes.
    if (changed && active_)
        throw EModbusError(mustBeInactive);
}

void TModbusConnection::SetActive(bool value)
{
    // openPort and closePort set active_ themselves; an unchanged value does nothing and raises no
    // open or close events.
    if (value == active_)
        return;
    if (value)
        openPort();
    else
        closePort();
}

void TModbusConnection::SetBaudRate(TBaudRate value)
{
    if (value == baudRate_)
        return;
    // brCustom is the highest allowed value; with it the rate comes from customBaudRate_.
    if (value > brCustom)
        throw EModbusError::format("Value must be between %d and %d", br110, brCustom);
    baudRate_ = value;
    // Unlike the requireInactive settings, line settings may change while open; applyLineSettings
    // reconfigures the open port at once.
    applyLineSettings();
}

void TModbusConnection::SetConnectionMode(TConnectionMode value)
{
    requireInactive(value != connectionMode_);
    connectionMode_ = value;
}

void TModbusConnection::SetCustomBaudRate(std::uint32_t value)
{
    if (value == customBaudRate_)
        return;
    // Zero is refused because the rate divides the character time; a valid custom rate also
    // switches the line to brCustom.
    if (value == 0)
        throw EModbusError("Custom baud rate must be greater than 0");
    customBaudRate_ = value;
    baudRate_ = brCustom;
    applyLineSettings();
}

void TModbusConnection::SetDataBits(TDataBits value)
{
    if (value == dataBits_)
        return;
    dataBits_ = value;
    applyLineSettings();
}

void TModbusConnection::SetDTREnabled(bool value)
{
    requireInactive(value != dtrEnabled_);
    dtrEnabled_ = value;
}

bool TModbusConnection::EchoQueryBeforeReply() const
{
    // Values read through lockedRead and written through lockedWrite are shared with the worker
    // thread, so they may change while the port is open.
    return lockedRead(echoQueryBeforeReply_);
}

void TModbusConnection::SetEchoQueryBeforeReply(bool value)
{
    lockedWrite(echoQueryBeforeReply_, value);
}

void TModbusConnection::SetFlowControl(TFlowControl value)
{
    requireInactive(value != flowControl_);
    flowControl_ = value;
}

void TModbusConnection::SetHookExistingPort(bool value)
{
    requireInactive(value != hookExistingPort_);
    hookExistingPort_ = value;
}

void TModbusConnection::SetInputBufferSize(int value)
{
    requireInactive(value != inputBufferSize_);
    inputBufferSize_ = value;
}

std::uint32_t TModbusConnection::MaxRetries() const
{
    return lockedRead(maxRetries_);
}

void TModbusConnection::SetMaxRetries(std::uint32_t value)
{
    // At least one attempt is required; the upper bound is the largest std::uint32_t.
    if (value == 0)
        throw EModbusError::format("Value must be between %d and %d", 1, 4294967295LL);
    lockedWrite(maxRetries_, value);
}

void TModbusConnection::SetOutputBufferSize(int value)
{
    requireInactive(value != outputBufferSize_);
    outputBufferSize_ = value;
}

void TModbusConnection::SetParity(TParityScheme value)
{
    if (value == parity_)
        return;
    parity_ = value;
    applyLineSettings();
}

void TModbusConnection::SetPort(const QString& value)
{
    requireInactive(value != port_);
    port_ = value;
}

std::uint32_t TModbusConnection::ReceiveTimeout() const
{
    return lockedRead(receiveTimeout_);
}

void TModbusConnection::SetReceiveTimeout(std::uint32_t value)
{
    lockedWrite(receiveTimeout_, value);
}

std::uint32_t TModbusConnection::LateReplyWindow() const
{
    return lockedRead(lateReplyWindow_);
}

void TModbusConnection::SetLateReplyWindow(std::uint32_t value)
{
    lockedWrite(lateReplyWindow_, value);
}

std::uint32_t TModbusConnection::RefetchDelay() const
{
    return lockedRead(refetchDelay_);
}

void TModbusConnection::SetRefetchDelay(std::uint32_t value)
{
    lockedWrite(refetchDelay_, value);
}

void TModbusConnection::SetRTSEnabled(bool value)
{
    requireInactive(value != rtsEnabled_);
    rtsEnabled_ = value;
}

std::uint32_t TModbusConnection::RTSHoldDelay() const
{
    return lockedRead(rtsHoldDelay_);
}

void TModbusConnection::SetRTSHoldDelay(std::uint32_t value)
{
    lockedWrite(rtsHoldDelay_, value);
}

std::uint32_t TModbusConnection::SendTimeout() const
{
    return lockedRead(sendTimeout_);
}

void TModbusConnection::SetSendTimeout(std::uint32_t value)
{
    lockedWrite(sendTimeout_, value);
}

void TModbusConnection::SetSilentInterval(std::uint32_t value)
{
    if (value == silentInterval_)
        return;
    silentInterval_ = value;
    recomputeSilentIntervalTime();
}

bool TModbusConnection::StrictFrameEnd() const
{
    return lockedRead(strictFrameEnd_);
}

void TModbusConnection::SetStrictFrameEnd(bool value)
{
    lockedWrite(strictFrameEnd_, value);
}

void TModbusConnection::SetStopBits(TStopBits value)
{
    if (value == stopBits_)
        return;
    stopBits_ = value;
    applyLineSettings();
}

void TModbusConnection::SetThreadPriority(TThreadPriority value)
{
    if (value == threadPriority_)
        return;
    threadPriority_ = value;
    if (worker_)
        worker_->setPriority(value);
}

void TModbusConnection::SetTransmissionMode(TTransmissionMode value)
{
    requireInactive(value != transmissionMode_);
    transmissionMode_ = value;
    recomputeSilentIntervalTime();
}

std::uint32_t TModbusConnection::TurnaroundDelay() const
{
    return lockedRead(turnaroundDelay_);
}

void TModbusConnection::SetTurnaroundDelay(std::uint32_t value)
{
    lockedWrite(turnaroundDelay_, value);
}

std::uint32_t TModbusConnection::silentIntervalTime() const
{
    return lockedRead(silentIntervalTime_);
}

void TModbusConnection::recomputeSilentIntervalTime()
{
    const std::uint32_t baud = baudRate_ == brCustom ? customBaudRate_ : baudRateValue(baudRate_);
    const std::uint32_t time =
        ModbusFrame::silentIntervalTime(transmissionMode_, silentInterval_, baud, dataBits_, parity_, stopBits_);
    // Bits per character are start bit, data bits, optional parity and stop bits; 8 data bits,
    // even parity and 1 stop bit give 1+8+1+1 = 11.
    const int bits = 1 + (dataBits_ == db7 ? 7 : 8) + (parity_ != psNone ? 1 : 0) + (stopBits_ == sb2 ? 2 : 1);
    // Both values are written under one exclusive lock, so the worker never reads a silent
    // interval and a character time from different settings.
    std::unique_lock lock(settingsLock_);
    silentIntervalTime_ = time;
    // Rounded up: 11 bits at 19200 baud give 11,000,000 / 19200 = 572.9, stored as 573 µs. A zero
    // rate gives 0 instead of dividing.
    characterTimeUs_ = baud > 0 ? static_cast<std::uint32_t>((bits * 1000000ull + baud - 1) / baud) : 0;
}

TSerialLineSettings TModbusConnection::lineSettings() const
{
    TSerialLineSettings s;
    s.baudRate = baudRate_ == brCustom ? customBaudRate_ : baudRateValue(baudRate_);
    s.dataBits = dataBits_;
    s.parity = parity_;
    s.stopBits = stopBits_;
    s.flowControl = flowControl_;
    return s;
}

void TModbusConnection::applyLineSettings()
{
    recomputeSilentIntervalTime();
    // While closed the new values are only stored; openPort configures the port with them. When
    // configure fails the values are already stored, but the error is still thrown.
    if (!active_)
        return;
    if (const int error = serialPort_.configure(lineSettings()); error != 0)
        throw EModbusError("Failed to update device control block", error);
}

TModbusConnection::TTimingSettings TModbusConnection::timingSettings() const
{
    std::shared_lock lock(settingsLock_);
    // 3.5 characters of 11 bits at 19200 baud = 3.5 × 573 µs = 2.005 ms.
    const auto gapUs = static_cast<std::uint32_t>((7ull * characterTimeUs_ + 1) / 2);
    // The value lateReplyWindowByTimeout means that the window is derived from the receive
    // time-out instead of being taken as milliseconds.
    const std::uint32_t quietMs = lateReplyWindow_ == lateReplyWindowByTimeout
        ? ModbusFrame::lateReplyWindowMs(receiveTimeout_)
        : lateReplyWindow_;
    // All values are read under one shared lock, so the worker gets a consistent set even while
    // setters run on the other thread.
    return {maxRetries_, receiveTimeout_, refetchDelay_, rtsHoldDelay_, sendTimeout_, turnaroundDelay_,
        echoQueryBeforeReply_, silentIntervalTime_, strictFrameEnd_, gapUs, quietMs};
}

// ---- opening and closing ----

void TModbusConnection::openPort()
{
    notifyBeforeOpen();
    if (hookExistingPort_) {
        std::uint32_t handle = invalidHandle;
        if (OnGetHookedPortHandle)
            OnGetHookedPortHandle(this, handle);
        // The handler must replace invalidHandle with a handle that is non-negative as an int;
        // otherwise opening fails before any port is touched.
        if (handle == invalidHandle || static_cast<int>(handle) < 0)
            throw EModbusError("Could not open serial port", 0, "no port handle was supplied");
        serialPort_.hook(static_cast<int>(handle));
    } else {
        serialPort_.open(port_.toStdString());
    }
    try {
        // Driver queue sizes and the event mask have no counterpart here: the
        // kernel sizes its own queues and poll() waits for received characters.
        if (const int error = serialPort_.configure(lineSettings()); error != 0)
            throw EModbusError("Failed to update device control block", error);
        // Without flow control, and with DTR/DSR, RTS follows RTSEnabled; with RTS toggling it
        // starts low and writeFrame raises it only while a frame is sent. Other modes leave RTS
        // untouched here.
        if (flowControl_ == fcNone || flowControl_ == fcDtrDsr)
            serialPort_.setRts(rtsEnabled_);
        else if (flowControl_ == fcRtsToggle)
            serialPort_.setRts(false);
        // With DTR/DSR flow control DTR is held on and each frame waits for DSR
        // (writeFrame).
        serialPort_.setDtr(dtrEnabled_ || flowControl_ == fcDtrDsr);
        recomputeSilentIntervalTime();
        // The worker calls these copies, so assigning OnBeforeFrameSendAsync or
        // OnAfterFrameSendAsync while open takes effect only at the next opening.
        beforeFrameSendAsync_ = OnBeforeFrameSendAsync;
        afterFrameSendAsync_ = OnAfterFrameSendAsync;
        refreshFrameEventWishes();
        // The incremented generation marks this worker; deliverHandBack ignores wake-ups carrying
        // an older number.
        worker_ = std::make_unique<TTransactionThread>(*this, ++generation_);
    } catch (...) {
        // Any failure after the port was opened releases the worker and closes the port again, so
        // active_ stays false and the connection can be opened later.
        worker_.reset();
        serialPort_.close();
        throw;
    }
    // Active reads False inside OnAfterOpen, but the port is open even when
    // the handler throws.
    try {
        notifyAfterOpen();
    } catch (...) {
        active_ = true;
        throw;
    }
    active_ = true;
}

void TModbusConnection::closePort()
{
    notifyBeforeClose();
    // The worker is released before the port it uses is closed.
    worker_.reset();
    serialPort_.close();
    try {
        notifyAfterClose();
    } catch (...) {
        // Even when OnAfterClose throws, the port is already closed, so active_ must read false.
        active_ = false;
        throw;
    }
    active_ = false;
}

// ---- clients and transactions ----

void TModbusConnection::attachClient(TModbusClient* client)
{
    // Null and an already attached client are ignored, so each client appears at most once.
    if (client && !isAttached(client))
        clients_.push_back(client);
}

void TModbusConnection::detachClient(TModbusClient* client)
{
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

bool TModbusConnection::isAttached(const TModbusClient* client) const
{
    return std::find(clients_.begin(), clients_.end(), client) != clients_.end();
}

void TModbusConnection::queueTransaction(std::unique_ptr<TModbusTransaction> transaction)
{
    // Requests are refused while closed; nothing is kept for a later opening.
    if (!active_ || !worker_)
        throw EModbusError("Connection MUST be active for the requested action to be performed");
    // Picks up OnFrameSend and OnFrameReceive assigned after opening, from the next queued
    // transaction on.
    refreshFrameEventWishes();
    worker_->enqueue(std::move(transaction));
}

void TModbusConnection::purgeClientQueue(const TModbusClient* client)
{
    // Only in client mode and while open; otherwise there is no queue to purge and the call does
    // nothing.
    if (active_ && worker_ && connectionMode_ == cmClient)
        worker_->purge(client);
}

std::size_t TModbusConnection::queuedTransactionCount() const
{
    // Zero while closed, since there is then no worker.
    return worker_ ? worker_->queuedCount() : 0;
}

std::size_t TModbusConnection::queuedTransactionCount(std::uint8_t serverAddress) const
{
    return worker_ ? worker_->queuedCount(serverAddress) : 0;
}

void TModbusConnection::refreshFrameEventWishes()
{
    wantsFrameSend_ = static_cast<bool>(OnFrameSend);
    wantsFrameReceive_ = static_cast<bool>(OnFrameReceive);
}

// ---- worker side ----

bool TModbusConnection::writeFrame(const std::uint8_t* bytes, std::size_t length, std::uint32_t timeoutMs)
{
    // DTR/DSR: the device takes a frame only while it raises DSR; a device
    // that does not within the send time-out gets nothing, and the attempt
    // ends as a time-out.
    if (flowControl_ == fcDtrDsr && !serialPort_.waitForDsr(timeoutMs))
        return false;
    // Runs on the worker thread, not the user-interface thread.
    if (beforeFrameSendAsync_)
        beforeFrameSendAsync_(this);
    const bool toggle = flowControl_ == fcRtsToggle;
    // RTS toggling: RTS goes high before the first byte and drops only after the flush and the
    // optional hold delay.
    if (toggle)
        serialPort_.setRts(true);
    const bool written = serialPort_.write(bytes, length, timeoutMs);
    // The frame takes its own time on the wire besides the send time-out; RTS
    // must not drop before the last character has left.
    const std::uint64_t characterTimeUs = lockedRead(characterTimeUs_);
    // Rounded up to whole milliseconds and capped at 60 s: 8 bytes at 573 µs each give (4584 +
    // 999) / 1000 = 5 ms.
    const auto wireMs = static_cast<std::uint32_t>(std::min<std::uint64_t>((length * characterTimeUs + 999) / 1000, 60000));
    const bool drained = serialPort_.flush(timeoutMs + wireMs, toggle);
    if (toggle) {
        if (const std::uint32_t hold = RTSHoldDelay(); hold > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(hold));
        serialPort_.setRts(false);
    }
    if (afterFrameSendAsync_)
        afterFrameSendAsync_(this);
    // With RTS toggling, a frame cut short by RTS dropping was not sent.
    return written && (drained || !toggle);
}

void TModbusConnection::postHandBack(std::uint64_t generation)
{
    // One wake-up per item; each delivers the oldest item, so the order holds
    // even when a handler runs a nested event loop.
    QMetaObject::invokeMethod(this, [this, generation] { deliverHandBack(generation); }, Qt::QueuedConnection);
}

void TModbusConnection::deliverHandBack(std::uint64_t generation)
{
    // Wake-ups of an earlier opening find nothing: that worker and what it
    // still held are gone.
    if (!worker_ || generation != generation_)
        return;
    auto item = worker_->takeHandBack();
    // A wake-up may find the queue empty, for example after the worker was replaced; it then does
    // nothing.
    if (!item)
        return;
    // Exceptions from handlers are shown and end here, so one failing handler does not stop the
    // delivery of later items.
    try {
        switch (item->kind) {
        case TTransactionThread::THandBack::frameSent: notifyFrameSend(item->frame); break;
        case TTransactionThread::THandBack::frameReceived: notifyFrameReceive(item->frame); break;
        case TTransactionThread::THandBack::transactionDone: transactionDone(std::move(item->transaction)); break;
        case TTransactionThread::THandBack::invalidFrameDiscard: notifyInvalidFrameDiscard(); break;
        case TTransactionThread::THandBack::exception: showModbusException(QString::fromStdString(item->message)); break;
        }
    } catch (const std::exception& e) {
        showModbusException(QString::fromStdString(e.what()));
    } catch (...) {
        showModbusException(QStringLiteral("Unknown error in an event handler"));
    }
}

void TModbusConnection::transactionDone(std::unique_ptr<TModbusTransaction> transaction)
{
    TModbusClient* client = transaction->Client;
    // Results for a client that went away or was re-addressed meanwhile
    // vanish without an event.
    if (!active_ || destroying_ || !client || !isAttached(client)
        || client->serial() != transaction->clientSerial || client->isDestroying()
        || (!transaction->OwnAddress && client->ServerAddress() != transaction->Info.ServerAddress))
        return;
    try {
        // The client checks the reply and raises its typed events; its exceptions are shown here,
        // not passed to the event loop.
        client->processTransaction(*transaction);
    } catch (const std::exception& e) {
        showModbusException(QString::fromStdString(e.what()));
    } catch (...) {
        showModbusException(QStringLiteral("Unknown error in an event handler"));
    }
}

// ---- notifiers ----

void TModbusConnection::notifyAfterClose()
{
    // Each notifier calls its handler only when one is assigned; the open and close notifiers run
    // on the thread that calls SetActive.
    if (OnAfterClose)
        OnAfterClose(this);
}

void TModbusConnection::notifyAfterOpen()
{
    if (OnAfterOpen)
        OnAfterOpen(this);
}

void TModbusConnection::notifyBeforeClose()
{
    if (OnBeforeClose)
        OnBeforeClose(this);
}

void TModbusConnection::notifyBeforeOpen()
{
    if (OnBeforeOpen)
        OnBeforeOpen(this);
}

// Called from deliverHandBack, so the frame handlers run on this object's thread after the worker
// has finished with the frame.
void TModbusConnection::notifyFrameReceive(const TFrameData& data)
{
    if (OnFrameReceive)
        OnFrameReceive(this, data);
}

void TModbusConnection::notifyFrameSend(const TFrameData& data)
{
    if (OnFrameSend)
        OnFrameSend(this, data);
}

void TModbusConnection::notifyInvalidFrameDiscard()
{
    // Takes no data: only the fact that a frame was discarded is reported.
    if (OnInvalidFrameDiscard)
        OnInvalidFrameDiscard(this);
}
