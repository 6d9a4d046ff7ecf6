#pragma once
#include "modbus/ModbusTypes.h"
#include "modbus/SerialPort.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

class TModbusClient;
class TModbusTransaction;
class TTransactionThread;

// Owns one serial port for Modbus traffic: the line and timing settings, the
// port itself and, while open, the worker thread that runs the transactions.
// Everything but the *Async events and the worker's port I/O runs on the
// thread that owns this object (the user-interface thread).
class TModbusConnection : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TModbusConnection* sender)>;
    using TFrameDataEvent = std::function<void(TModbusConnection* sender, const TFrameData& data)>;
    using TGetHookedPortHandleEvent = std::function<void(TModbusConnection* sender, std::uint32_t& hookHandle)>;

    static constexpr std::uint32_t invalidHandle = 0xFFFFFFFF;

    explicit TModbusConnection(QObject* owner = nullptr);
    ~TModbusConnection() override;

    bool Active() const { return active_; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    TBaudRate BaudRate() const { return baudRate_; }
    void SetBaudRate(TBaudRate value);
    TConnectionMode ConnectionMode() const { return connectionMode_; }
    void SetConnectionMode(TConnectionMode value);
    std::uint32_t CustomBaudRate() const { return customBaudRate_; }
    // Also selects brCustom. 0 is refused: no line runs at 0 bit/s.
    void SetCustomBaudRate(std::uint32_t value);
    TDataBits DataBits() const { return dataBits_; }
    void SetDataBits(TDataBits value);
    bool DTREnabled() const { return dtrEnabled_; }
    void SetDTREnabled(bool value);
    bool EchoQueryBeforeReply() const;
    void SetEchoQueryBeforeReply(bool value);
    TFlowControl FlowControl() const { return flowControl_; }
    void SetFlowControl(TFlowControl value);
    bool HookExistingPort() const { return hookExistingPort_; }
    void SetHookExistingPort(bool value);
    int InputBufferSize() const { return inputBufferSize_; }
    void SetInputBufferSize(int value);
    std::uint32_t MaxRetries() const;
    void SetMaxRetries(std::uint32_t value);
    int OutputBufferSize() const { return outputBufferSize_; }
    void SetOutputBufferSize(int value);
    TParityScheme Parity() const { return parity_; }
    void SetParity(TParityScheme value);
    QString Port() const { return port_; }
    void SetPort(const QString& value);
    std::uint32_t ReceiveTimeout() const;
    void SetReceiveTimeout(std::uint32_t value);
    // How long the line must stay quiet after a time-out before the next
    // request leaves (see ModbusFrame::lateReplyWindowMs); the default follows
    // the receive time-out. A scan of unit addresses sets 0: there the next
    // request always goes to another unit, so a late reply is heard as that
    // unit's, not taken for the fresh one.
    static constexpr std::uint32_t lateReplyWindowByTimeout = 0xFFFFFFFF;
    std::uint32_t LateReplyWindow() const;
    void SetLateReplyWindow(std::uint32_t value);
    std::uint32_t RefetchDelay() const;
    void SetRefetchDelay(std::uint32_t value);
    bool RTSEnabled() const { return rtsEnabled_; }
    void SetRTSEnabled(bool value);
    std::uint32_t RTSHoldDelay() const;
    void SetRTSHoldDelay(std::uint32_t value);
    std::uint32_t SendTimeout() const;
    void SetSendTimeout(std::uint32_t value);
    std::uint32_t SilentInterval() const { return silentInterval_; }
    void SetSilentInterval(std::uint32_t value);
    // Off: a reply ends as soon as it is complete by its own length and its
    // CRC checks, or at the silent interval. On: only the silent interval ends
    // it, for buses whose devices send bytes after their replies. RTU only;
    // may change at any time.
    bool StrictFrameEnd() const;
    void SetStrictFrameEnd(bool value);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits value);
    TThreadPriority ThreadPriority() const { return threadPriority_; }
    void SetThreadPriority(TThreadPriority value);
    TTransmissionMode TransmissionMode() const { return transmissionMode_; }
    void SetTransmissionMode(TTransmissionMode value);
    std::uint32_t TurnaroundDelay() const;
    void SetTurnaroundDelay(std::uint32_t value);

    // Events. OnBeforeFrameSendAsync and OnAfterFrameSendAsync run in the worker
    // thread and are taken when the port opens; assign them while closed.
    TNotifyEvent OnAfterClose;
    TNotifyEvent OnAfterFrameSendAsync;
    TNotifyEvent OnAfterOpen;
    TNotifyEvent OnBeforeClose;
    TNotifyEvent OnBeforeFrameSendAsync;
    TNotifyEvent OnBeforeOpen;
    TFrameDataEvent OnFrameReceive;
    TFrameDataEvent OnFrameSend;
    TGetHookedPortHandleEvent OnGetHookedPortHandle;
    TNotifyEvent OnInvalidFrameDiscard;

    // Milliseconds of silence that end a frame (never below 16).
    std::uint32_t silentIntervalTime() const;
    // Buffers of every transaction built for this connection.
    int frameCapacity() const { return ::frameCapacity(transmissionMode_); }
    std::uint32_t nextTransactionNumber() { return transactionCounter_++; }

    // Used by TModbusClient.
    void attachClient(TModbusClient* client);
    void detachClient(TModbusClient* client);
    bool isAttached(const TModbusClient* client) const;
    // Throws "Connection MUST be active for the requested action to be performed" when closed.
    void queueTransaction(std::unique_ptr<TModbusTransaction> transaction);
    // Frees the unsent transactions of one client made with its own address
    // (only while open in client mode).
    void purgeClientQueue(const TModbusClient* client);
    // Transactions waiting in the queue (not the one on the wire).
    std::size_t queuedTransactionCount() const;
    // ...of those, the ones addressed to this server.
    std::size_t queuedTransactionCount(std::uint8_t serverAddress) const;

    // Used by the worker thread.
    struct TTimingSettings {
        std::uint32_t maxRetries;
        std::uint32_t receiveTimeout;
        std::uint32_t refetchDelay;
        std::uint32_t rtsHoldDelay;
        std::uint32_t sendTimeout;
        std::uint32_t turnaroundDelay;
        bool echoQueryBeforeReply;
        std::uint32_t silentIntervalTime;
        bool strictFrameEnd;
        // 3.5 character times of the line: the silence before each request.
        std::uint32_t interFrameGapUs;
        // Milliseconds of quiet after a time-out (already resolved from the receive time-out).
        std::uint32_t lateReplyWindow;
    };
    TTimingSettings timingSettings() const;
    TSerialPort& serialPort() { return serialPort_; }
    // Raises the send events, toggles RTS when asked, writes within the time-out
    // and waits for the frame to leave; true when every byte was written.
    bool writeFrame(const std::uint8_t* bytes, std::size_t length, std::uint32_t timeoutMs);
    bool wantsFrameEvent(bool sent) const { return (sent ? wantsFrameSend_ : wantsFrameReceive_).load(); }
    // Worker: something waits in the worker's hand-back queue.
    void postHandBack(std::uint64_t generation);

protected:
    virtual void notifyAfterClose();
    virtual void notifyAfterOpen();
    virtual void notifyBeforeClose();
    virtual void notifyBeforeOpen();
    virtual void notifyFrameReceive(const TFrameData& data);
    virtual void notifyFrameSend(const TFrameData& data);
    virtual void notifyInvalidFrameDiscard();

private:
    // The timing settings are read by the worker while the window may change
    // them: each access holds the settings lock.
    template <class T>
    T lockedRead(const T& field) const
    {
        std::shared_lock lock(settingsLock_);
        return field;
    }
    template <class T>
    void lockedWrite(T& field, T value)
    {
        std::unique_lock lock(settingsLock_);
        field = value;
    }

    void openPort();
    void closePort();
    void requireInactive(bool changed) const;
    TSerialLineSettings lineSettings() const;
    void applyLineSettings();
    void recomputeSilentIntervalTime();
    void refreshFrameEventWishes();
    void deliverHandBack(std::uint64_t generation);
    void transactionDone(std::unique_ptr<TModbusTransaction> transaction);

    bool active_ = false;
    TBaudRate baudRate_ = br19200;
    TConnectionMode connectionMode_ = cmClient;
    std::uint32_t customBaudRate_ = 19200;
    TDataBits dataBits_ = db8;
    bool dtrEnabled_ = true;
    TFlowControl flowControl_ = fcNone;
    bool hookExistingPort_ = false;
    int inputBufferSize_ = 1024;
    int outputBufferSize_ = 1024;
    TParityScheme parity_ = psEven;
    QString port_ = QStringLiteral("COM1");
    bool rtsEnabled_ = true;
    std::uint32_t silentInterval_ = 4;
    TStopBits stopBits_ = sb1;
    TThreadPriority threadPriority_ = tpNormal;
    TTransmissionMode transmissionMode_ = tmRTU;

    // Guarded by settingsLock_: read by the worker at every attempt.
    mutable std::shared_mutex settingsLock_;
    std::uint32_t maxRetries_ = 1;
    std::uint32_t receiveTimeout_ = 1000;
    std::uint32_t lateReplyWindow_ = lateReplyWindowByTimeout;
    std::uint32_t refetchDelay_ = 0;
    std::uint32_t rtsHoldDelay_ = 0;
    std::uint32_t sendTimeout_ = 1000;
    std::uint32_t turnaroundDelay_ = 100;
    bool echoQueryBeforeReply_ = false;
    std::uint32_t silentIntervalTime_ = 16;
    bool strictFrameEnd_ = false;
    std::uint32_t characterTimeUs_ = 573; // one character at the current line settings

    TSerialPort serialPort_;
    std::unique_ptr<TTransactionThread> worker_;
    std::vector<TModbusClient*> clients_;
    std::uint32_t transactionCounter_ = 0;
    std::uint64_t generation_ = 0;
    bool destroying_ = false;
    std::atomic<bool> wantsFrameSend_{false};
    std::atomic<bool> wantsFrameReceive_{false};
    // Worker-thread handlers, copied when the port opens.
    TNotifyEvent beforeFrameSendAsync_;
    TNotifyEvent afterFrameSendAsync_;
};
