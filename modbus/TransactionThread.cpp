#include "modbus/TransactionThread.h"

#include "modbus/ModbusConnection.h"
#include "modbus/ModbusError.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusTransaction.h"

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Nice values; raising above normal needs privileges and is skipped quietly without them.
int niceValue(TThreadPriority priority)
{
    static constexpr int values[] = {19, 10, 5, 0, -5, -10, -15};
    return priority <= tpTimeCritical ? values[priority] : 0;
}
} // namespace

TTransactionThread::TTransactionThread(TModbusConnection& connection, std::uint64_t generation)
    : connection_(connection),
      generation_(generation),
      mode_(connection.TransmissionMode()),
      connectionMode_(connection.ConnectionMode()),
      sendWire_(static_cast<std::size_t>(wireBufferLength(mode_))),
      receiveWire_(static_cast<std::size_t>(wireBufferLength(mode_))),
      priority_(connection.ThreadPriority())
{
    connection_.serialPort().clearInterrupt();
    // Stale bytes go before the worker runs, so nothing that arrives once the
    // connection reads as open is thrown away.
    connection_.serialPort().purge(true, true);
    thread_ = std::thread([this] { run(); });
}

TTransactionThread::~TTransactionThread()
{
    {
        std::lock_guard lock(queueLock_);
        stop_ = true;
    }
    wake_.notify_all();
    // Closing must not wait out a silent server's time-outs and retries on the
    // user-interface thread: the reply wait in progress ends at once, and no
    // further attempt is made.
    connection_.serialPort().interrupt();
    if (thread_.joinable())
        thread_.join();
    connection_.serialPort().clearInterrupt();
    std::lock_guard lock(queueLock_);
    queue_.clear();
    handBack_.clear();
}

void TTransactionThread::enqueue(std::unique_ptr<TModbusTransaction> transaction)
{
    {
        std::lock_guard lock(queueLock_);
        queue_.push_back(std::move(transaction));
    }
    wake_.notify_one();
}

void TTransactionThread::purge(const TModbusClient* client)
{
    std::lock_guard lock(queueLock_);
    if (!client) {
        queue_.clear();
        return;
    }
    // A request that names its own server stays: it was not made with the old address.
    std::erase_if(queue_, [client](const auto& t) { return t->Client == client && !t->OwnAddress; });
}

std::size_t TTransactionThread::queuedCount() const
{
    std::lock_guard lock(queueLock_);
    return queue_.size();
}

std::size_t TTransactionThread::queuedCount(std::uint8_t serverAddress) const
{
    std::lock_guard lock(queueLock_);
    return static_cast<std::size_t>(std::count_if(queue_.begin(), queue_.end(),
        [serverAddress](const auto& t) { return t->Info.ServerAddress == serverAddress; }));
}

std::optional<TTransactionThread::THandBack> TTransactionThread::takeHandBack()
{
    std::lock_guard lock(queueLock_);
    if (handBack_.empty())
        return std::nullopt;
    THandBack item = std::move(handBack_.front());
    handBack_.pop_front();
    return item;
}

void TTransactionThread::handBack(THandBack item)
{
    {
        std::lock_guard lock(queueLock_);
        handBack_.push_back(std::move(item));
    }
    connection_.postHandBack(generation_);
}

void TTransactionThread::handBackFrame(bool sent, const std::vector<std::uint8_t>& wire, std::size_t length)
{
    // Copies are made only for a handler that wants them.
    if (length == 0 || !connection_.wantsFrameEvent(sent))
        return;
    THandBack item;
    item.kind = sent ? THandBack::frameSent : THandBack::frameReceived;
    item.frame.assign(wire.begin(), wire.begin() + static_cast<long>(length));
    handBack(std::move(item));
}

void TTransactionThread::setPriority(TThreadPriority priority)
{
    priority_ = priority;
    if (const int tid = threadId_.load(); tid != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceValue(priority));
}

void TTransactionThread::run()
{
    threadId_ = static_cast<int>(syscall(SYS_gettid));
    setPriority(static_cast<TThreadPriority>(priority_.load()));
    if (connectionMode_ == cmServer)
        serverLoop();
    else
        clientLoop();
}

void TTransactionThread::clientLoop()
{
    for (;;) {
        std::unique_ptr<TModbusTransaction> transaction;
        {
            std::unique_lock lock(queueLock_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            transaction = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            runTransaction(*transaction);
            const bool timedOut = transaction->Info.ReplyStatus == rsTimeout;
            if (transaction->Info.ServerAddress != 0 || transaction->Custom) {
                THandBack item;
                item.kind = THandBack::transactionDone;
                item.transaction = std::move(transaction);
                handBack(std::move(item));
            }
            if (timedOut)
                hearLateReplies();
        } catch (const std::exception& e) {
            reportException(e.what());
        } catch (...) {
            // Nothing may leave the worker thread: that would end the program.
            reportException("Unknown error in the transaction thread");
        }
    }
}

std::size_t TTransactionThread::receive(std::uint32_t firstByteTimeoutMs, std::uint32_t silentMs,
    const ModbusFrame::TRtuFrameEnd& rtuEnd)
{
    TSerialPort& port = connection_.serialPort();
    // An ASCII frame always ends at its CR LF.
    if (mode_ == tmASCII)
        return ModbusFrame::receiveAscii(
            port, receiveWire_.data(), receiveWire_.size(), firstByteTimeoutMs, silentMs, &asciiCarry_);
    return ModbusFrame::receiveRtu(
        port, receiveWire_.data(), receiveWire_.size(), firstByteTimeoutMs, silentMs, rtuEnd);
}

// A device that answers after our time-out would answer into the next
// request's wait, and its late reply would pass for the fresh one. So the next
// request leaves only once the line has been quiet for the late-reply window;
// what is heard meanwhile is handed on as heard, after the time-out, where the
// traffic and the diagnostics see it as late. A close ends the wait at once.
void TTransactionThread::hearLateReplies()
{
    const auto timing = connection_.timingSettings();
    const std::uint32_t quietMs = timing.lateReplyWindow;
    if (quietMs == 0)
        return;
    for (;;) {
        {
            std::lock_guard lock(queueLock_);
            if (stop_)
                return;
        }
        const std::size_t length = receive(quietMs, timing.silentIntervalTime,
            ModbusFrame::TRtuFrameEnd{!timing.strictFrameEnd, nullptr, 0, &rtuCarry_});
        if (length == 0)
            return;
        handBackFrame(false, receiveWire_, length);
    }
}

// A delay between transactions or attempts that a close cuts short.
void TTransactionThread::pause(std::uint32_t ms)
{
    if (ms == 0)
        return;
    std::unique_lock lock(queueLock_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

void TTransactionThread::runTransaction(TModbusTransaction& t)
{
    TTransactionInfo& info = t.Info;
    info.Attempts = 0;
    const std::size_t sentLength = ModbusFrame::encode(t.Request, mode_, sendWire_.data(), sendWire_.size());
    const bool replyExpected = info.ServerAddress != 0 || t.Custom;
    TSerialPort& port = connection_.serialPort();
    for (;;) {
        info.ReplyStatus = rsTimeout;
        info.ExceptionCode = 0;
        info.RawExceptionCode = 0;
        info.EchoHeard = false;
        info.OtherServerHeard = 0;
        ++info.Attempts;
        handBackFrame(true, sendWire_, sentLength);
        const auto before = connection_.timingSettings();
        // A reply ended by its length leaves the line busy until just now; the
        // next request still waits for 3.5 characters of silence after it.
        if (mode_ == tmRTU)
            port.waitForSilence(port.lastReadTime(), std::chrono::microseconds(before.interFrameGapUs),
                std::chrono::milliseconds(before.sendTimeout));
        port.purge(true, true);
        asciiCarry_.clear();
        rtuCarry_.clear();
        const bool written = connection_.writeFrame(sendWire_.data(), sentLength, connection_.SendTimeout());
        if (written && replyExpected) {
            // Whether the reply could be one copy of the request: then only a
            // second copy proves an echo.
            const std::uint8_t function = t.Request.Size() > 1 ? t.Request.data()[1] : 0;
            const bool ambiguous = ModbusFrame::replyMayRepeatRequest(function);
            for (;;) {
                const auto timing = connection_.timingSettings();
                const bool echoExpected = timing.echoQueryBeforeReply;
                ModbusFrame::TRtuFrameEnd rtuEnd;
                rtuEnd.byLength = !timing.strictFrameEnd;
                rtuEnd.carry = &rtuCarry_;
                if (echoExpected || !ambiguous) {
                    rtuEnd.echo = sendWire_.data();
                    rtuEnd.echoLength = sentLength;
                }
                std::size_t length = receive(timing.receiveTimeout, timing.silentIntervalTime, rtuEnd);
                // The echo is heard as what it is, the setting on or off, so that
                // the traffic and the diagnostics see it apart from the reply.
                const bool echo = (echoExpected || !ambiguous || length >= 2 * sentLength)
                    && ModbusFrame::stripEcho(sendWire_.data(), sentLength, receiveWire_.data(), length)
                        != ModbusFrame::TEchoResult::NoEcho;
                if (echo) {
                    info.EchoHeard = true;
                    handBackFrame(false, sendWire_, sentLength);
                    if (length == 0)
                        length = receive(timing.receiveTimeout, timing.silentIntervalTime,
                            ModbusFrame::TRtuFrameEnd{rtuEnd.byLength, nullptr, 0, &rtuCarry_});
                }
                handBackFrame(false, receiveWire_, length);
                if (echo && !echoExpected) {
                    // A line that echoes, on a connection not set up for it: what
                    // follows the echo is heard but not taken, so the fault shows
                    // (and is named) instead of working by chance.
                    info.ReplyStatus = length == 0 ? rsTimeout : rsInvalidFrame;
                } else if (length == 0) {
                    info.ReplyStatus = rsTimeout;
                } else if (!ModbusFrame::decode(receiveWire_.data(), length, mode_, cmClient, t.Reply)) {
                    info.ReplyStatus = rsInvalidFrame;
                } else if (!ModbusFrame::addressMatches(t.Request, t.Reply, t.AnyServerReply)) {
                    info.ReplyStatus = rsOtherServer;
                    info.OtherServerHeard = t.Reply.data()[0];
                    continue; // not ours: keep listening for the right server
                } else if (!ModbusFrame::functionMatches(t.Request, t.Reply)) {
                    info.ReplyStatus = rsInvalidReply;
                } else if (ModbusFrame::isExceptionReply(t.Reply, mode_)) {
                    info.ReplyStatus = rsException;
                    info.RawExceptionCode = t.Reply.data()[2];
                    info.ExceptionCode = ModbusFrame::exceptionCode(info.RawExceptionCode);
                } else {
                    info.ReplyStatus = rsSuccess;
                }
                break;
            }
        } else if (written) {
            pause(connection_.TurnaroundDelay());
            info.ReplyStatus = rsSuccess;
        }
        pause(connection_.RefetchDelay());
        if (info.ReplyStatus == rsInvalidReply || info.ReplyStatus == rsException || info.ReplyStatus == rsSuccess)
            return;
        if (connection_.MaxRetries() <= info.Attempts)
            return;
        std::lock_guard lock(queueLock_);
        if (stop_)
            return;
    }
}

void TTransactionThread::serverLoop()
{
    TModbusTransaction t(::frameCapacity(mode_));
    TSerialPort& port = connection_.serialPort();
    for (;;) {
        {
            std::lock_guard lock(queueLock_);
            if (stop_)
                return;
        }
        try {
            const std::size_t length =
                receive(TFrameSource::infinite, connection_.silentIntervalTime());
            if (length == 0)
                continue;
            handBackFrame(false, receiveWire_, length);
            if (!ModbusFrame::decode(receiveWire_.data(), length, mode_, cmServer, t.Request)) {
                THandBack item;
                item.kind = THandBack::invalidFrameDiscard;
                handBack(std::move(item));
                continue;
            }
            t.Info.ServerAddress = t.Request.data()[0];
            t.Reply.SetSize(0);
            // No server component is attached, so a request addressed to us
            // gets an empty reply: nothing goes on the wire.
            if (t.Info.ServerAddress != 0) {
                const std::size_t replyLength =
                    ModbusFrame::encode(t.Reply, mode_, sendWire_.data(), sendWire_.size());
                handBackFrame(true, sendWire_, replyLength);
                port.purge(true, true);
                connection_.writeFrame(sendWire_.data(), replyLength, connection_.SendTimeout());
            }
        } catch (const std::exception& e) {
            reportException(e.what());
        } catch (...) {
            // Nothing may leave the worker thread: that would end the program.
            reportException("Unknown error in the transaction thread");
        }
    }
}

void TTransactionThread::reportException(const char* message)
{
    THandBack item;
    item.kind = THandBack::exception;
    item.message = message;
    handBack(std::move(item));
}
