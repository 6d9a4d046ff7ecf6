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
// The gateway may front a bus of several units. Their requests share the one
// queue; a reply is the answer of the request in flight only when it comes
// from that request's unit with its function and shape, and a well-formed
// reply from any other unit is foreign: never stored as the asked unit's. The
// hold after a time-out is the timed-out unit's and shape's only, and only
// bytes that may be its late reply (heard while nothing or that unit is in
// flight, or a frame from that unit) start its quiet over: a silent unit costs
// the others nothing but its own time-outs. Requests of one unit keep their
// order; a request held back holds back the later ones of its unit only.
#include "link/ControllerLink.h"
#include "link/FrameBus.h"
#include "link/LinkDescription.h"
#include "link/TcpReplyAssembler.h"
#include "modbus/FunctionCode.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class TGatewayConnection;

class TTcpControllerLink : public QObject, public TControllerLink {
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 1000; // as the serial link's reply time-out
    // Writes waiting at most; a gateway that never answers cannot grow the queue.
    static constexpr std::size_t maxPendingWrites = 16;
    // Poll reads of one unit waiting behind the one in flight at most, as on
    // the serial link: a silent gateway or unit must not let the one-second
    // reads pile up. A read past that is not sent (onReadDone is told).
    static constexpr std::size_t maxQueuedReads = 2;

    TTcpControllerLink(QTcpSocket* socket, TTcpReplyAssembler& replies, std::uint8_t serverAddress,
                       QObject* parent = nullptr);
    // The whole link to the gateway the description names: it owns the
    // connection and reassembles the replies itself. It comes closed.
    explicit TTcpControllerLink(const TLinkDescription& description, QObject* parent = nullptr);
    ~TTcpControllerLink() override;

    // Connects to the gateway (a second call while it has not answered gives up).
    void open() override;
    void close() override;
    // As close(), but the connection goes at once, unsent bytes and all (the window closes).
    void abort() override;

    void readHoldingRegisters(std::uint16_t first, std::uint16_t count) override;
    void writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose) override;
    void writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                TWritePurpose purpose) override;
    void forgetPendingWrites() override;
    std::uint8_t ownUnit() const override { return m_address; }
    // Any unit behind the gateway.
    void send(const TLinkRequest& request) override;
    using TControllerLink::readHoldingRegisters;
    using TControllerLink::writeMultipleRegisters;
    using TControllerLink::writeSingleRegister;

    // A reply that is not a read block: a write's echo, an exception reply, or
    // a read reply that answers no read in flight (a late one, or a foreign one).
    void replyArrived(const TTcpReply& reply);
    // A valid read block arrived (the assembler matched it to the read it
    // sent): the read in flight is answered, with its values.
    void readAnswered(const TTcpReply& block);
    // The same when the caller keeps the values itself: the read in flight is answered.
    void readAnswered();
    // Bytes came from the gateway: while the line is held after a time-out,
    // its quiet starts over.
    void bytesArrived();
    // Everything above in one, for a caller that keeps no register image of
    // its own (the window's reply intake does its own storing): the gateway's
    // bytes, split anywhere, go through the assembler, and every request's
    // outcome comes out of onReadDone and onWriteDone.
    void take(const std::uint8_t* bytes, std::size_t size);

    // A request is on the wire, waiting for its reply.
    bool requestInFlight() const { return m_inFlight.has_value(); }
    // A request timed out and its reply may still come: none of its unit and shape leaves.
    bool holdingForLateReply() const { return !m_holds.empty(); }

    int timeoutMs() const { return m_timeoutMs; }
    int replyTimeoutMs() const override { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // Requests queued or in flight.
    std::size_t pendingWrites() const;
    std::size_t pendingReads() const;
    std::size_t pendingReads(std::uint8_t unit) const;
    // Every request written, and every time-out, is published here when set.
    void setFrameBus(TFrameBus* bus) override { m_bus = bus; }

    // Bytes of the last frame made (for tests and benchmarks).
    std::size_t lastFrameSize() const { return m_lastFrame; }

private:
    struct TRequest {
        std::vector<std::uint8_t> frame;
        std::uint8_t function = 3;
        std::uint8_t unit = 1;
        TWritePurpose purpose = TWritePurpose::key;
        std::uint16_t first = 0;
        std::uint16_t count = 0;
        std::uint16_t echoValue = 0; // what a write's echo repeats: the value (6) or the count (16)
        bool isRead() const { return function == FunctionCode::readHoldingRegisters; }
    };
    // What was heard while the request in flight waited, when no reply ended it.
    struct TFlight {
        std::uint8_t foreignUnit = 0;
        bool wrongShape = false; // a read reply of its unit, of another size
        std::size_t discardedAtSend = 0;
        std::size_t bufferedAtSend = 0;
    };
    // A timed-out request whose late reply may still come.
    struct THold {
        std::uint8_t unit = 0;
        std::uint8_t function = 0;
        std::uint16_t count = 0;
        qint64 quietUntil = 0;
    };
    void enqueue(TRequest request);
    void sendNext();
    void finished();
    void expire();
    // The outcome of a request, told to the new callbacks and, for the own unit, the old ones.
    void report(const TRequest& request, const TLinkOutcome& outcome);
    TLinkOutcome outcomeOf(TLinkOutcome::TKind kind, std::uint8_t exceptionCode = 0) const;
    // The late reply of a request that timed out could pass for its answer.
    bool heldBack(const TRequest& request) const;
    // Bytes that may be the late reply of this unit (0: of any unit) came: its holds' quiet starts over.
    void quietStartsOver(std::uint8_t unit);
    void scheduleSettle();
    void settled();
    std::uint8_t unitOf(const TTcpReply& reply) const { return reply.unit == 0 ? m_address : reply.unit; }

    // The connection and its reply reassembly, when the link owns them.
    // The own unit heard, the clock and the two timers, for both ways of building the link.
    void startTimers();
    void attachGateway();
    // The connection ended, on purpose or with a failure: what was waiting ends as not sent.
    void ended(const TLinkFailure* failure = nullptr);
    std::vector<TRequest> takeWaiting();

    std::unique_ptr<TTcpReplyAssembler> m_ownReplies;
    TGatewayConnection* m_gateway = nullptr;
    QTcpSocket* m_socket;
    TTcpReplyAssembler& m_replies;
    std::uint8_t m_address;
    int m_timeoutMs = defaultTimeoutMs;
    std::deque<TRequest> m_queue;
    std::optional<TRequest> m_inFlight;
    TFlight m_flight;
    QTimer m_expiry;
    QTimer m_settle; // the next hold to end
    QElapsedTimer m_clock;
    std::vector<THold> m_holds;
    std::size_t m_lastFrame = 0;
    TFrameBus* m_bus = nullptr;
};
