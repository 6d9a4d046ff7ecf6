#pragma once
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TModbusClient;
class TModbusConnection;
class TModbusTransaction;

// The worker of one open connection: runs the queued transactions one at a
// time (or, in server mode, receives requests), and hands every frame and
// every finished transaction back to the user-interface thread in order.
// Sleeps on a condition variable while the queue is empty.
class TTransactionThread {
public:
    // What the worker hands back to the user-interface thread, in order.
    struct THandBack {
        enum TKind { frameSent, frameReceived, transactionDone, invalidFrameDiscard, exception };
        TKind kind = exception;
        TFrameData frame;
        std::unique_ptr<TModbusTransaction> transaction;
        std::string message;
    };

    // Starts running at once. `generation` tags what it posts, so that results
    // of an earlier opening are told apart.
    TTransactionThread(TModbusConnection& connection, std::uint64_t generation);
    // Stops after the transaction in progress (all its attempts); frees the
    // rest of the queue without events.
    ~TTransactionThread();
    TTransactionThread(const TTransactionThread&) = delete;
    TTransactionThread& operator=(const TTransactionThread&) = delete;

    void enqueue(std::unique_ptr<TModbusTransaction> transaction);
    // Frees the queued transactions of one client made with its own address
    // (not those that name their server); nullptr frees all.
    void purge(const TModbusClient* client);
    std::size_t queuedCount() const;
    // Queued transactions addressed to this server.
    std::size_t queuedCount(std::uint8_t serverAddress) const;
    // User-interface thread: the oldest item handed back, if any. Items still
    // here when the worker is destroyed are freed without events.
    std::optional<THandBack> takeHandBack();
    void setPriority(TThreadPriority priority);

private:
    void pause(std::uint32_t ms);
    void run();
    void clientLoop();
    void serverLoop();
    void runTransaction(TModbusTransaction& transaction);
    void hearLateReplies();
    std::size_t receive(std::uint32_t firstByteTimeoutMs, std::uint32_t silentMs,
        const ModbusFrame::TRtuFrameEnd& rtuEnd = {});
    void handBack(THandBack item);
    void handBackFrame(bool sent, const std::vector<std::uint8_t>& wire, std::size_t length);
    void reportException(const char* message);

    TModbusConnection& connection_;
    const std::uint64_t generation_;
    const TTransmissionMode mode_;
    const TConnectionMode connectionMode_;

    mutable std::mutex queueLock_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<TModbusTransaction>> queue_;
    // Also guarded by queueLock_: the hand-back goes through a lock the
    // worker and the user-interface thread both see, then a queued wake-up.
    std::deque<THandBack> handBack_;
    bool stop_ = false;

    std::vector<std::uint8_t> sendWire_;
    std::vector<std::uint8_t> receiveWire_;
    std::vector<std::uint8_t> asciiCarry_; // read past the end of the last ASCII frame
    std::vector<std::uint8_t> rtuCarry_;   // read past the end of an RTU reply complete by its length
    std::atomic<int> threadId_{0};
    std::atomic<int> priority_;
    std::thread thread_;
};
