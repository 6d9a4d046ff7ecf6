#pragma once
// The link in force over the TCP gateway: raw Modbus RTU frames on the
// socket. Read replies are matched by the reply assembler; write replies
// (an echo, or an exception) are matched here to the oldest write of the same
// function still waiting, and a write that nothing confirms within the
// time-out counts as failed. Reads are timed the same way: a read that no
// valid block answers within the time-out is reported to onReadFailed.
#include "link/ControllerLink.h"
#include "link/FrameBus.h"
#include "link/TcpReplyAssembler.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>

class QTcpSocket;

class TTcpControllerLink : public QObject, public TControllerLink {
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 1000; // as the serial link's reply time-out
    // Writes (and reads) remembered at most; a gateway that never answers cannot grow the lists.
    static constexpr std::size_t maxPendingWrites = 16;

    TTcpControllerLink(QTcpSocket* socket, TTcpReplyAssembler& replies, std::uint8_t serverAddress,
                       QObject* parent = nullptr);

    void readHoldingRegisters(std::uint16_t first, std::uint16_t count) override;
    void writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose) override;
    void writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                TWritePurpose purpose) override;
    void forgetPendingWrites() override;

    // A reply that is not a read block: a write's echo or an exception reply.
    void replyArrived(const TTcpReply& reply);
    // A valid read block arrived: the oldest read still waiting is answered.
    void readAnswered();


    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    std::size_t pendingWrites() const { return m_pending.size(); }
    std::size_t pendingReads() const { return m_reads.size(); }
    // Every request written, and every time-out, is published here when set.
    void setFrameBus(TFrameBus* bus) { m_bus = bus; }

    // Bytes of the last frame written (for tests and benchmarks).
    std::size_t lastFrameSize() const { return m_lastFrame; }

private:
    struct TPending {
        std::uint8_t function;
        TWritePurpose purpose;
        qint64 deadline;
    };
    void send(const std::vector<std::uint8_t>& frame);
    void remember(std::uint8_t function, TWritePurpose purpose);
    void expire();
    void fail(const TPending& p, std::uint8_t exceptionCode);
    void armExpiry(qint64 now);

    QTcpSocket* m_socket;
    TTcpReplyAssembler& m_replies;
    std::uint8_t m_address;
    int m_timeoutMs = defaultTimeoutMs;
    std::deque<TPending> m_pending;
    std::deque<qint64> m_reads; // deadlines of the reads still waiting, oldest first
    QElapsedTimer m_clock;
    QTimer m_expiry;
    std::size_t m_lastFrame = 0;
    TFrameBus* m_bus = nullptr;
};
