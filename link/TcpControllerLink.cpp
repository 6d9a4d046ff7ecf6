#include "link/TcpControllerLink.h"

#include "link/TcpFrames.h"
#include "modbus/ModbusFrame.h"

#include <QTcpSocket>

#include <algorithm>

TTcpControllerLink::TTcpControllerLink(QTcpSocket* socket, TTcpReplyAssembler& replies, std::uint8_t serverAddress,
                                       QObject* parent)
    : QObject(parent), m_socket(socket), m_replies(replies), m_address(serverAddress)
{
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] { expire(); });
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, [this] { sendNext(); });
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

void TTcpControllerLink::readHoldingRegisters(std::uint16_t first, std::uint16_t count)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    const auto queuedReads =
        std::count_if(m_queue.begin(), m_queue.end(), [](const TRequest& r) { return r.isRead(); });
    if (static_cast<std::size_t>(queuedReads) >= maxQueuedReads)
        return;
    TRequest r;
    r.frame = TTcpFrames::readHoldingRegisters(m_address, first, count);
    r.function = 3;
    r.first = first;
    r.count = count;
    enqueue(std::move(r));
}

void TTcpControllerLink::writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    TRequest r;
    r.frame = TTcpFrames::writeSingleRegister(m_address, reg, value);
    r.function = 6;
    r.purpose = purpose;
    enqueue(std::move(r));
}

void TTcpControllerLink::writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                                TWritePurpose purpose)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    TRequest r;
    r.frame = TTcpFrames::writeMultipleRegisters(m_address, first, values);
    r.function = 16;
    r.purpose = purpose;
    enqueue(std::move(r));
}

void TTcpControllerLink::enqueue(TRequest request)
{
    m_lastFrame = request.frame.size();
    if (request.frame.empty())
        return;
    if (!request.isRead() && pendingWrites() >= maxPendingWrites) {
        // The oldest waiting write gives way; it is told as not confirmed.
        const auto oldest = std::find_if(m_queue.begin(), m_queue.end(), [](const TRequest& r) { return !r.isRead(); });
        if (oldest != m_queue.end()) {
            const TRequest dropped = *oldest;
            m_queue.erase(oldest);
            fail(dropped, 0);
        }
    }
    m_queue.push_back(std::move(request));
    sendNext();
}

void TTcpControllerLink::sendNext()
{
    while (!m_inFlight && !m_queue.empty() && !heldBack(m_queue.front())) {
        TRequest r = std::move(m_queue.front());
        m_queue.pop_front();
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            m_queue.clear();
            return;
        }
        if (r.isRead())
            m_replies.readRequested(r.first, r.count);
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
    return m_settle.isActive() && request.function == m_timedOutFunction &&
           (!request.isRead() || request.count == m_timedOutCount);
}

void TTcpControllerLink::readAnswered()
{
    if (!m_inFlight || !m_inFlight->isRead())
        return;
    finished();
    sendNext();
}

void TTcpControllerLink::forgetPendingWrites()
{
    m_queue.clear();
    m_inFlight.reset();
    m_expiry.stop();
    m_settle.stop();
}

void TTcpControllerLink::bytesArrived()
{
    if (m_settle.isActive())
        m_settle.start(static_cast<int>(ModbusFrame::lateReplyWindowMs(static_cast<std::uint32_t>(m_timeoutMs))));
}

void TTcpControllerLink::replyArrived(const TTcpReply& reply)
{
    const std::uint8_t function = reply.function & 0x7F;
    // A reply that answers nothing in flight (one that came after its time-out) changes nothing.
    if (!m_inFlight || m_inFlight->function != function)
        return;
    const bool exception = (reply.function & 0x80) != 0;
    // A read is answered by its block (readAnswered) or refused by an exception.
    if (m_inFlight->isRead() && !exception)
        return;
    // An exception names no size: while the reply of a timed-out request of
    // its function may still come, it may be that one's.
    if (exception && m_settle.isActive() && m_timedOutFunction == function)
        return;
    const TRequest r = std::move(*m_inFlight);
    finished();
    const std::uint8_t code = reply.exceptionCode == 0 ? 0xFF : reply.exceptionCode;
    if (r.isRead()) {
        m_replies.readExpired(); // refused: no block will answer it
        readFailed(code);
    } else if (exception) {
        fail(r, code);
    } else if (onWriteConfirmed) {
        onWriteConfirmed(r.purpose);
    }
    sendNext();
}

void TTcpControllerLink::readFailed(std::uint8_t exceptionCode)
{
    if (onReadFailed)
        onReadFailed(exceptionCode);
}

void TTcpControllerLink::expire()
{
    if (!m_inFlight)
        return;
    const TRequest r = std::move(*m_inFlight);
    finished();
    if (r.isRead())
        m_replies.readExpired();
    m_timedOutFunction = r.function;
    m_timedOutCount = r.count;
    m_settle.start(static_cast<int>(ModbusFrame::lateReplyWindowMs(static_cast<std::uint32_t>(m_timeoutMs))));
    if (m_bus)
        m_bus->publish(TFrameKind::noReply, TFraming::rtu, nullptr, 0);
    if (r.isRead())
        readFailed(0);
    else
        fail(r, 0);
    sendNext();
}

void TTcpControllerLink::fail(const TRequest& request, std::uint8_t exceptionCode)
{
    if (onWriteFailed)
        onWriteFailed(TWriteFailure{request.purpose, exceptionCode});
}
