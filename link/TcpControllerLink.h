#pragma once
// The link in force over the TCP gateway: raw Modbus RTU frames on the
// socket. A raw RTU gateway forwards every byte to its serial line, where two
// requests sent back to back would collide, so requests queue here and leave
// one at a time: the next only when the one in flight has its reply or its
// time-out, in the order they were made (keys and the write-back sequence keep
// theirs). Read replies are matched by the reply assembler; a write's reply (an
// echo, or an exception) is matched here to the write in flight. A request
// that nothing answers within the time-out counts as failed.
// A raw RTU gateway forwards its serial line's reply whenever it comes, and a
// reply carries nothing that names its request: one that comes after its
// time-out would pass for the answer to the next request of the same shape. So
// after a time-out no request of the same shape (the same function; for a
// read, the same count) leaves until the gateway has been quiet for the
// late-reply window; every reply heard with no request in flight is late, and
// is never taken as fresh. A request of another shape cannot be answered by
// the late reply, and leaves in its turn.
#include "link/ControllerLink.h"
#include "link/FrameBus.h"
#include "link/TcpReplyAssembler.h"
#include "modbus/FunctionCode.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <optional>
#include <vector>

class QTcpSocket;

class TTcpControllerLink : public QObject, public TControllerLink {
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 1000; // as the serial link's reply time-out
    // Writes waiting at most; a gateway that never answers cannot grow the queue.
    static constexpr std::size_t maxPendingWrites = 16;
    // Poll reads waiting behind the one in flight at most, as on the serial
    // link: a silent gateway must not let the one-second reads pile up.
    static constexpr std::size_t maxQueuedReads = 2;

    TTcpControllerLink(QTcpSocket* socket, TTcpReplyAssembler& replies, std::uint8_t serverAddress,
                       QObject* parent = nullptr);

    void readHoldingRegisters(std::uint16_t first, std::uint16_t count) override;
    void writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose) override;
    void writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                TWritePurpose purpose) override;
    void forgetPendingWrites() override;

    // A reply that is not a read block: a write's echo, an exception reply, or
    // a read reply that answers no read in flight (a late one).
    void replyArrived(const TTcpReply& reply);
    // A valid read block arrived: the read in flight is answered.
    void readAnswered();
    // Bytes came from the gateway: while the line is held after a time-out,
    // its quiet starts over.
    void bytesArrived();

    // A request is on the wire, waiting for its reply.
    bool requestInFlight() const { return m_inFlight.has_value(); }
    // A request timed out and its reply may still come: none of its shape leaves.
    bool holdingForLateReply() const { return m_settle.isActive(); }

    int timeoutMs() const { return m_timeoutMs; }
    int replyTimeoutMs() const override { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // Requests queued or in flight.
    std::size_t pendingWrites() const;
    std::size_t pendingReads() const;
    // Every request written, and every time-out, is published here when set.
    void setFrameBus(TFrameBus* bus) { m_bus = bus; }

    // Bytes of the last frame made (for tests and benchmarks).
    std::size_t lastFrameSize() const { return m_lastFrame; }

private:
    struct TRequest {
        std::vector<std::uint8_t> frame;
        std::uint8_t function = 3;
        TWritePurpose purpose = TWritePurpose::key;
        std::uint16_t first = 0;
        std::uint16_t count = 0;
        bool isRead() const { return function == FunctionCode::readHoldingRegisters; }
    };
    void enqueue(TRequest request);
    void sendNext();
    void finished();
    void expire();
    void fail(const TRequest& request, std::uint8_t exceptionCode);
    void readFailed(std::uint8_t exceptionCode);
    // The late reply of the request that timed out could pass for its answer.
    bool heldBack(const TRequest& request) const;

    QTcpSocket* m_socket;
    TTcpReplyAssembler& m_replies;
    std::uint8_t m_address;
    int m_timeoutMs = defaultTimeoutMs;
    std::deque<TRequest> m_queue;
    std::optional<TRequest> m_inFlight;
    QTimer m_expiry;
    QTimer m_settle; // the line held after a time-out
    std::uint8_t m_timedOutFunction = 0;
    std::uint16_t m_timedOutCount = 0;
    std::size_t m_lastFrame = 0;
    TFrameBus* m_bus = nullptr;
};
