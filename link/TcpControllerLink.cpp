#include "link/TcpControllerLink.h"

#include "link/TcpFrames.h"

#include <QTcpSocket>

TTcpControllerLink::TTcpControllerLink(QTcpSocket* socket, TTcpReplyAssembler& replies, std::uint8_t serverAddress,
                                       QObject* parent)
    : QObject(parent), m_socket(socket), m_replies(replies), m_address(serverAddress)
{
    m_clock.start();
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] { expire(); });
}

void TTcpControllerLink::send(const std::vector<std::uint8_t>& frame)
{
    m_lastFrame = frame.size();
    if (frame.empty() || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    if (m_bus)
        m_bus->publish(TFrameKind::sent, TFraming::rtu, frame);
}

void TTcpControllerLink::readHoldingRegisters(std::uint16_t first, std::uint16_t count)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_replies.readRequested(first, count);
    send(TTcpFrames::readHoldingRegisters(m_address, first, count));
    m_reads.push_back(m_clock.elapsed() + m_timeoutMs);
    while (m_reads.size() > maxPendingWrites)
        m_reads.pop_front();
    if (!m_expiry.isActive())
        m_expiry.start(m_timeoutMs);
}

void TTcpControllerLink::readAnswered()
{
    if (!m_reads.empty())
        m_reads.pop_front();
}

void TTcpControllerLink::writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    send(TTcpFrames::writeSingleRegister(m_address, reg, value));
    remember(6, purpose);
}

void TTcpControllerLink::writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                                TWritePurpose purpose)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    send(TTcpFrames::writeMultipleRegisters(m_address, first, values));
    remember(16, purpose);
}

void TTcpControllerLink::remember(std::uint8_t function, TWritePurpose purpose)
{
    m_pending.push_back({function, purpose, m_clock.elapsed() + m_timeoutMs});
    while (m_pending.size() > maxPendingWrites)
        m_pending.pop_front();
    if (!m_expiry.isActive())
        m_expiry.start(m_timeoutMs);
}

void TTcpControllerLink::forgetPendingWrites()
{
    m_pending.clear();
    m_reads.clear();
    m_expiry.stop();
}

void TTcpControllerLink::replyArrived(const TTcpReply& reply)
{
    const std::uint8_t function = reply.function & 0x7F;
    if (function != 6 && function != 16)
        return;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->function != function)
            continue;
        const TPending p = *it;
        m_pending.erase(it);
        if (reply.function & 0x80)
            fail(p, reply.exceptionCode == 0 ? 0xFF : reply.exceptionCode);
        else if (onWriteConfirmed)
            onWriteConfirmed(p.purpose);
        return;
    }
}

void TTcpControllerLink::expire()
{
    const qint64 now = m_clock.elapsed();
    while (!m_pending.empty() && m_pending.front().deadline <= now) {
        const TPending p = m_pending.front();
        m_pending.pop_front();
        if (m_bus)
            m_bus->publish(TFrameKind::noReply, TFraming::rtu, nullptr, 0);
        fail(p, 0);
    }
    while (!m_reads.empty() && m_reads.front() <= now) {
        m_reads.pop_front();
        if (m_bus)
            m_bus->publish(TFrameKind::noReply, TFraming::rtu, nullptr, 0);
        if (onReadFailed)
            onReadFailed();
    }
    armExpiry(now);
}

void TTcpControllerLink::armExpiry(qint64 now)
{
    qint64 next = -1;
    if (!m_pending.empty())
        next = m_pending.front().deadline;
    if (!m_reads.empty() && (next < 0 || m_reads.front() < next))
        next = m_reads.front();
    if (next >= 0)
        m_expiry.start(static_cast<int>(std::max<qint64>(1, next - now)));
}

void TTcpControllerLink::fail(const TPending& p, std::uint8_t exceptionCode)
{
    if (onWriteFailed)
        onWriteFailed(TWriteFailure{p.purpose, exceptionCode});
}
