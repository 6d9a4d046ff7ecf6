#include "link/TcpControllerLink.h"

#include "link/GatewayConnection.h"
#include "link/TcpFrames.h"
#include "modbus/ModbusFrame.h"

#include <QTcpSocket>

#include <algorithm>
#include <bitset>

TTcpControllerLink::TTcpControllerLink(QTcpSocket* socket, TTcpReplyAssembler& replies, std::uint8_t serverAddress,
                                       QObject* parent)
    : QObject(parent), m_socket(socket), m_replies(replies), m_address(serverAddress)
{
    startTimers();
}

void TTcpControllerLink::startTimers()
{
    m_replies.hear(m_address);
    m_clock.start();
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] { expire(); });
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, [this] { settled(); });
}

TTcpControllerLink::TTcpControllerLink(const TLinkDescription& description, QObject* parent)
    : QObject(parent),
      // Hears every unit: a reply from a unit never asked is still named, as foreign.
      m_ownReplies(std::make_unique<TTcpReplyAssembler>(TTcpReplyAssembler::anyUnit)),
      m_gateway(new TGatewayConnection(description.host, description.port, this)),
      m_socket(m_gateway->socket()),
      m_replies(*m_ownReplies),
      m_address(description.unit),
      m_timeoutMs(description.replyTimeoutMs)
{
    startTimers();
    m_gateway->setConnectTimeoutMs(description.connectTimeoutMs);
    changeState(TLinkOpenState::closed);
    attachGateway();
}

TTcpControllerLink::~TTcpControllerLink()
{
    if (m_gateway)
        m_gateway->shutDown();
}

void TTcpControllerLink::attachGateway()
{
    m_gateway->onConnected = [this] {
        m_replies.reset();
        changeState(TLinkOpenState::open);
    };
    m_gateway->onBytes = [this](const std::uint8_t* bytes, std::size_t size) {
        if (m_bus)
            m_bus->publish(TFrameKind::received, TFraming::rtu, bytes, size);
        take(bytes, size);
    };
    m_gateway->onClosed = [this] {
        // A closing the gateway did is told by onFailure, which follows.
        if (openState() == TLinkOpenState::closing)
            ended();
    };
    m_gateway->onFailure = [this](const TLinkFailure& failure, const QString&) { ended(&failure); };
}

void TTcpControllerLink::open()
{
    if (!m_gateway)
        return;
    if (openState() == TLinkOpenState::opening) {
        close();
        return;
    }
    if (openState() == TLinkOpenState::open || openState() == TLinkOpenState::closing)
        return;
    changeState(TLinkOpenState::opening);
    m_gateway->connectOrGiveUp();
}

void TTcpControllerLink::close()
{
    if (!m_gateway)
        return;
    const TLinkOpenState was = openState();
    if (was == TLinkOpenState::closed || was == TLinkOpenState::failed || was == TLinkOpenState::closing)
        return;
    changeState(TLinkOpenState::closing);
    if (was == TLinkOpenState::opening)
        m_gateway->connectOrGiveUp(); // gives the attempt up
    else
        m_gateway->closeOnPurpose();
    // A socket that was never connected says nothing more.
    if (openState() == TLinkOpenState::closing && m_socket->state() == QAbstractSocket::UnconnectedState)
        ended();
}

void TTcpControllerLink::abort()
{
    if (!m_gateway)
        return;
    const TLinkOpenState was = openState();
    if (was == TLinkOpenState::closed || was == TLinkOpenState::failed)
        return;
    changeState(TLinkOpenState::closing);
    m_gateway->abortOnPurpose();
    if (openState() == TLinkOpenState::closing && m_socket->state() == QAbstractSocket::UnconnectedState)
        ended();
}

std::vector<TTcpControllerLink::TRequest> TTcpControllerLink::takeWaiting()
{
    std::vector<TRequest> waiting;
    if (m_inFlight)
        waiting.push_back(*m_inFlight);
    waiting.insert(waiting.end(), m_queue.begin(), m_queue.end());
    forgetPendingWrites();
    m_replies.reset();
    return waiting;
}

void TTcpControllerLink::ended(const TLinkFailure* failure)
{
    // Requests still waiting end as not sent: their replies can no longer come.
    const std::vector<TRequest> waiting = takeWaiting();
    if (failure)
        fail(*failure);
    else
        changeState(TLinkOpenState::closed);
    for (const TRequest& r : waiting)
        report(r, outcomeOf(TLinkOutcome::TKind::notSent));
}

std::size_t TTcpControllerLink::pendingWrites() const
{
    const auto writes = static_cast<std::size_t>(
        std::count_if(m_queue.begin(), m_queue.end(), [](const TRequest& r) { return !r.isRead(); }));
    return writes + (m_inFlight && !m_inFlight->isRead() ? 1 : 0);
}

std::size_t TTcpControllerLink::pendingReads() const
{
    const auto reads = static_cast<std::size_t>(
        std::count_if(m_queue.begin(), m_queue.end(), [](const TRequest& r) { return r.isRead(); }));
    return reads + (m_inFlight && m_inFlight->isRead() ? 1 : 0);
}

std::size_t TTcpControllerLink::pendingReads(std::uint8_t unit) const
{
    const auto reads = static_cast<std::size_t>(std::count_if(
        m_queue.begin(), m_queue.end(), [unit](const TRequest& r) { return r.isRead() && r.unit == unit; }));
    return reads + (m_inFlight && m_inFlight->isRead() && m_inFlight->unit == unit ? 1 : 0);
}

void TTcpControllerLink::readHoldingRegisters(std::uint16_t first, std::uint16_t count)
{
    send(TLinkRequest::read(m_address, first, count));
}

void TTcpControllerLink::writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose)
{
    send(TLinkRequest::writeSingle(m_address, reg, value, purpose));
}

void TTcpControllerLink::writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                                TWritePurpose purpose)
{
    send(TLinkRequest::writeMultiple(m_address, first, values, purpose));
}

void TTcpControllerLink::send(const TLinkRequest& request)
{
    TRequest r;
    r.unit = request.unit;
    r.first = request.first;
    r.count = request.count;
    r.purpose = request.purpose;
    switch (request.kind) {
    case TLinkRequest::TKind::read:
        r.function = FunctionCode::readHoldingRegisters;
        break;
    case TLinkRequest::TKind::writeSingle:
        r.function = FunctionCode::writeSingleRegister;
        r.echoValue = request.values.empty() ? std::uint16_t{0} : request.values.front();
        r.frame = TTcpFrames::writeSingleRegister(r.unit, r.first, r.echoValue);
        break;
    case TLinkRequest::TKind::writeMultiple:
        r.function = FunctionCode::writeMultipleRegisters;
        r.echoValue = r.count;
        r.frame = TTcpFrames::writeMultipleRegisters(r.unit, r.first, request.values);
        break;
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        // Nothing leaves a closed link; the older callbacks were never told of that.
        const TLinkOutcome outcome = outcomeOf(TLinkOutcome::TKind::notSent);
        if (r.isRead() && onReadDone)
            onReadDone(r.unit, r.first, r.count, outcome);
        else if (!r.isRead() && onWriteDone)
            onWriteDone(r.unit, r.purpose, outcome);
        return;
    }
    if (r.isRead()) {
        // A silent unit must not let its one-second reads pile up.
        if (pendingReads(r.unit) - (m_inFlight && m_inFlight->isRead() && m_inFlight->unit == r.unit ? 1 : 0) >=
            maxQueuedReads) {
            if (onReadDone)
                onReadDone(r.unit, r.first, r.count, outcomeOf(TLinkOutcome::TKind::notSent));
            return;
        }
        r.frame = TTcpFrames::readHoldingRegisters(r.unit, r.first, r.count);
    }
    enqueue(std::move(r));
}

void TTcpControllerLink::enqueue(TRequest request)
{
    m_lastFrame = request.frame.size();
    if (request.frame.empty()) {
        // Nothing or too much to write: no frame holds it. The older callbacks never heard of it.
        if (onWriteDone)
            onWriteDone(request.unit, request.purpose, outcomeOf(TLinkOutcome::TKind::notSent));
        return;
    }
    m_replies.hear(request.unit);
    if (!request.isRead() && pendingWrites() >= maxPendingWrites) {
        // The oldest waiting write gives way; it is told as not confirmed.
        const auto oldest = std::find_if(m_queue.begin(), m_queue.end(), [](const TRequest& r) { return !r.isRead(); });
        if (oldest != m_queue.end()) {
            const TRequest dropped = *oldest;
            m_queue.erase(oldest);
            report(dropped, outcomeOf(TLinkOutcome::TKind::notSent));
        }
    }
    m_queue.push_back(std::move(request));
    sendNext();
}

void TTcpControllerLink::sendNext()
{
    while (!m_inFlight && !m_queue.empty()) {
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            m_queue.clear();
            return;
        }
        // The first request that may leave: not held back, and no earlier one
        // of its unit held back (a unit's requests keep their order).
        std::bitset<256> blocked;
        auto next = m_queue.end();
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (blocked.test(it->unit))
                continue;
            if (heldBack(*it)) {
                blocked.set(it->unit);
                continue;
            }
            next = it;
            break;
        }
        if (next == m_queue.end())
            return;
        TRequest r = std::move(*next);
        m_queue.erase(next);
        if (r.isRead())
            m_replies.readRequested(r.unit, r.first, r.count);
        m_flight = TFlight{0, false, m_replies.discarded(), m_replies.buffered()};
        m_socket->write(reinterpret_cast<const char*>(r.frame.data()), static_cast<qint64>(r.frame.size()));
        if (m_bus)
            m_bus->publish(TFrameKind::sent, TFraming::rtu, r.frame);
        m_inFlight = std::move(r);
        m_expiry.start(m_timeoutMs);
    }
}

// The request in flight has its answer (or its time-out).
void TTcpControllerLink::finished()
{
    m_inFlight.reset();
    m_expiry.stop();
}

bool TTcpControllerLink::heldBack(const TRequest& request) const
{
    return std::any_of(m_holds.begin(), m_holds.end(), [&request](const THold& h) {
        return h.unit == request.unit && h.function == request.function &&
               (!request.isRead() || request.count == h.count);
    });
}

void TTcpControllerLink::quietStartsOver(std::uint8_t unit)
{
    const qint64 until =
        m_clock.elapsed() + ModbusFrame::lateReplyWindowMs(static_cast<std::uint32_t>(m_timeoutMs));
    bool changed = false;
    for (THold& h : m_holds) {
        if (unit == 0 || h.unit == unit) {
            h.quietUntil = until;
            changed = true;
        }
    }
    if (changed)
        scheduleSettle();
}

void TTcpControllerLink::scheduleSettle()
{
    if (m_holds.empty()) {
        m_settle.stop();
        return;
    }
    const auto first = std::min_element(m_holds.begin(), m_holds.end(),
                                        [](const THold& a, const THold& b) { return a.quietUntil < b.quietUntil; });
    m_settle.start(static_cast<int>(std::max<qint64>(0, first->quietUntil - m_clock.elapsed())));
}

void TTcpControllerLink::settled()
{
    const qint64 now = m_clock.elapsed();
    std::erase_if(m_holds, [now](const THold& h) { return h.quietUntil <= now; });
    scheduleSettle();
    sendNext();
}

void TTcpControllerLink::readAnswered()
{
    if (!m_inFlight || !m_inFlight->isRead())
        return;
    const TRequest r = std::move(*m_inFlight);
    finished();
    if (onReadDone)
        onReadDone(r.unit, r.first, r.count, outcomeOf(TLinkOutcome::TKind::answered));
    sendNext();
}

void TTcpControllerLink::readAnswered(const TTcpReply& block)
{
    // The assembler attributes a block only to a read it was told of, by unit
    // and count; the one in flight is the only read it knows.
    if (!m_inFlight || !m_inFlight->isRead() || m_inFlight->unit != unitOf(block) ||
        m_inFlight->count != block.words.size() || m_inFlight->first != block.firstRegister)
        return;
    const TRequest r = std::move(*m_inFlight);
    finished();
    if (onReadDone) {
        TLinkOutcome outcome = outcomeOf(TLinkOutcome::TKind::answered);
        outcome.words = block.words;
        onReadDone(r.unit, r.first, r.count, outcome);
    }
    sendNext();
}

void TTcpControllerLink::forgetPendingWrites()
{
    m_queue.clear();
    m_inFlight.reset();
    m_expiry.stop();
    m_holds.clear();
    m_settle.stop();
}

void TTcpControllerLink::bytesArrived()
{
    if (m_holds.empty())
        return;
    // With nothing in flight the bytes can only be late; with a request in
    // flight they may be its reply, or the late one of its own unit.
    quietStartsOver(m_inFlight ? m_inFlight->unit : std::uint8_t{0});
}

void TTcpControllerLink::take(const std::uint8_t* bytes, std::size_t size)
{
    bytesArrived();
    for (const TTcpReply& reply : m_replies.feed(bytes, size)) {
        if (reply.isReadBlock)
            readAnswered(reply);
        else
            replyArrived(reply);
    }
}

void TTcpControllerLink::replyArrived(const TTcpReply& reply)
{
    const std::uint8_t unit = unitOf(reply);
    const std::uint8_t function = reply.function & 0x7F;
    const bool exception = (reply.function & 0x80) != 0;
    const bool fromHeldUnit =
        std::any_of(m_holds.begin(), m_holds.end(), [unit](const THold& h) { return h.unit == unit; });
    if (fromHeldUnit)
        quietStartsOver(unit); // it may be the late reply itself: the quiet starts over
    // A reply that answers nothing in flight (one that came after its time-out) changes nothing.
    if (!m_inFlight)
        return;
    if (unit != m_inFlight->unit) {
        // Another unit's reply: never the answer; the request waits on for its own.
        m_flight.foreignUnit = unit;
        return;
    }
    if (m_inFlight->function != function)
        return;
    // A read is answered by its block (readAnswered) or refused by an
    // exception; a block of another size may be a late one, and the read
    // waits on for its own.
    if (m_inFlight->isRead() && !exception) {
        m_flight.wrongShape = true;
        return;
    }
    // An exception names no size: while the reply of a timed-out request of
    // its unit and function may still come, it may be that one's.
    if (exception && std::any_of(m_holds.begin(), m_holds.end(), [unit, function](const THold& h) {
            return h.unit == unit && h.function == function;
        }))
        return;
    const TRequest r = std::move(*m_inFlight);
    finished();
    if (r.isRead())
        m_replies.readExpired(); // refused: no block will answer it
    if (exception) {
        report(r, outcomeOf(TLinkOutcome::TKind::exception, reply.exceptionCode == 0 ? 0xFF : reply.exceptionCode));
    } else if (reply.isWriteEcho && (reply.echoRegister != r.first || reply.echoValue != r.echoValue)) {
        // Its unit and function, but not what was written: not an acknowledgment.
        report(r, outcomeOf(TLinkOutcome::TKind::invalid));
    } else {
        report(r, outcomeOf(TLinkOutcome::TKind::answered));
    }
    sendNext();
}

TLinkOutcome TTcpControllerLink::outcomeOf(TLinkOutcome::TKind kind, std::uint8_t exceptionCode) const
{
    TLinkOutcome outcome;
    outcome.kind = kind;
    outcome.exceptionCode = exceptionCode;
    return outcome;
}

void TTcpControllerLink::report(const TRequest& r, const TLinkOutcome& outcome)
{
    if (r.isRead()) {
        if (onReadDone)
            onReadDone(r.unit, r.first, r.count, outcome);
        if (r.unit == m_address && !outcome.ok() && outcome.kind != TLinkOutcome::TKind::notSent && onReadFailed)
            onReadFailed(outcome.failureCode());
        return;
    }
    if (onWriteDone)
        onWriteDone(r.unit, r.purpose, outcome);
    if (r.unit != m_address)
        return;
    if (outcome.ok()) {
        if (onWriteConfirmed)
            onWriteConfirmed(r.purpose);
    } else if (onWriteFailed) {
        onWriteFailed(TWriteFailure{r.purpose, outcome.failureCode()});
    }
}

void TTcpControllerLink::expire()
{
    if (!m_inFlight)
        return;
    const TRequest r = std::move(*m_inFlight);
    finished();
    if (r.isRead())
        m_replies.readExpired();
    std::erase_if(m_holds, [&r](const THold& h) {
        return h.unit == r.unit && h.function == r.function && h.count == r.count;
    });
    m_holds.push_back(THold{r.unit, r.function, r.count, 0});
    quietStartsOver(r.unit);
    if (m_bus)
        m_bus->publish(TFrameKind::noReply, TFraming::rtu, nullptr, 0);
    // What was heard instead of the reply: another unit's, or bytes that made no frame.
    TLinkOutcome outcome = outcomeOf(TLinkOutcome::TKind::timeout);
    if (m_flight.foreignUnit != 0) {
        outcome.kind = TLinkOutcome::TKind::foreign;
        outcome.heardUnit = m_flight.foreignUnit;
    } else if (m_flight.wrongShape || m_replies.discarded() > m_flight.discardedAtSend ||
               m_replies.buffered() > m_flight.bufferedAtSend) {
        outcome.kind = TLinkOutcome::TKind::invalid;
    }
    report(r, outcome);
    sendNext();
}
