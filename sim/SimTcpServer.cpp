/*
 * Accepts TCP clients and gives each one a Connection record, keyed by its socket, with its own
 * framer, request queue, stale timer and held bytes. receive and flushStale feed the framer and
 * queue the requests it yields. processNext then serves the queue in order through the line and
 * writes or schedules each reply. A delayed or segmented reply sets busy, which holds back
 * processNext until sendSegments has written the last piece and finishReply clears the flag. Every
 * step that runs after an event-loop turn looks the socket up again with find, because a
 * disconnect erases its record.
 */
#include "sim/SimTcpServer.h"

#include "sim/SimController.h"
#include "sim/SimLine.h"

#include <QTcpSocket>

// The line made here is handed to ownLine_, so a server built from one controller frees its own
// line. A server built from a line leaves that line to the caller.
TSimTcpServer::TSimTcpServer(TSimController& controller, QObject* parent)
    : TSimTcpServer(*new TSimLine(controller), parent)
{
    ownLine_.reset(&line_);
}

TSimTcpServer::TSimTcpServer(TSimLine& line, QObject* parent)
    : QObject(parent), line_(line), clock_(line)
{
    connect(&server_, &QTcpServer::newConnection, this, &TSimTcpServer::accept);
}

TSimTcpServer::~TSimTcpServer()
{
    close();
}

bool TSimTcpServer::listen(const QHostAddress& address, quint16 port)
{
    if (!server_.listen(address, port))
        return false;
    // The clock is started only after listening succeeds.
    clock_.start();
    return true;
}

void TSimTcpServer::close()
{
    clock_.stop();
    server_.close();
    for (auto& [socket, connection] : connections_) {
        // This object's slots are disconnected first, so abort cannot run the disconnected
        // handler, which would erase from connections_ while this loop walks it.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    connections_.clear();
}

TSimTcpServer::Connection* TSimTcpServer::find(QTcpSocket* socket)
{
    const auto it = connections_.find(socket);
    return it == connections_.end() ? nullptr : it->second.get();
}

void TSimTcpServer::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        // The timer is single-shot and restarted by every read that leaves bytes over. It fires
        // only after staleMs of silence on a partial request.
        connection->stale.setSingleShot(true);
        connection->stale.setInterval(staleMs);
        connect(&connection->stale, &QTimer::timeout, this, [this, socket] { flushStale(socket); });
        connections_.emplace(socket, std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receive(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Erasing the record drops its framer, queue and held bytes. Later callbacks for this
            // socket find nothing and return.
            connections_.erase(socket);
            socket->deleteLater();
        });
    }
}

void TSimTcpServer::enqueue(Connection& connection, TSimRtuFramer::TRequest request)
{
    // Once maxPending requests are waiting, further ones are discarded and never answered.
    if (connection.pending.size() < maxPending)
        connection.pending.push_back(std::move(request));
}

void TSimTcpServer::receive(QTcpSocket* socket)
{
    Connection* connection = find(socket);
    if (!connection)
        return;
    // Small chunks keep junk scanning cheap and the queue bounded.
    while (socket->bytesAvailable() > 0) {
        // Reading 4096 bytes at a time lets next() empty the framer between chunks.
        const QByteArray chunk = socket->read(4096);
        if (chunk.isEmpty())
            break;
        connection->framer.feed(reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                                static_cast<std::size_t>(chunk.size()));
        while (auto request = connection->framer.next())
            enqueue(*connection, std::move(*request));
    }
    if (connection->framer.buffered() > 0)
        connection->stale.start();
    else
        connection->stale.stop();
    processNext(socket);
}

void TSimTcpServer::flushStale(QTcpSocket* socket)
{
    Connection* connection = find(socket);
    if (!connection)
        return;
    // More requests can follow only from the bytes behind a recovered one, so next() is drained
    // only in that case.
    if (auto request = connection->framer.flushStale()) {
        enqueue(*connection, std::move(*request));
        while (auto more = connection->framer.next())
            enqueue(*connection, std::move(*more));
    }
    if (connection->framer.buffered() > 0)
        connection->stale.start();
    processNext(socket);
}

void TSimTcpServer::processNext(QTcpSocket* socket)
{
    // The connection is looked up afresh on every round: a slot of
    // requestReceived or a failing write may have closed it.
    for (Connection* connection = find(socket); connection && !connection->busy && !connection->pending.empty();
         connection = find(socket)) {
        const TSimRtuFramer::TRequest request = std::move(connection->pending.front());
        connection->pending.pop_front();
        // serve applies the unit's faults and says what to send. The raw request is kept for the
        // echo fault.
        const TSimReply reply = line_.serve(request.address, request.pdu);
        emit requestReceived();
        connection = find(socket);
        if (!connection)
            return;
        if (reply.dropLink) {
            socket->abort();
            // The remaining queued requests of this connection are not served.
            return;
        }
        QByteArray bytes;
        if (reply.echo)
            bytes.append(reinterpret_cast<const char*>(request.raw.data()), static_cast<qsizetype>(request.raw.size()));
        if (reply.pdu) {
            const auto frame = TSimRtuFramer::frame(reply.address, *reply.pdu, reply.corruptCheck);
            bytes.append(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
        }
        // With no echo and no PDU (no reply) nothing is written, and the next request is served at
        // once.
        if (bytes.isEmpty())
            continue;
        if (reply.hold) {
            // Held replies accumulate in order until releaseHeldReplies writes them.
            connection->held.append(bytes);
            continue;
        }
        if (reply.delayMs == 0 && reply.segments <= 1) {
            socket->write(bytes);
            socket->flush();
            continue;
        }
        // busy stops this loop until finishReply runs, so later replies cannot overtake this one.
        connection->busy = true;
        const int segments = reply.segments;
        const int pause = reply.segmentPauseMs;
        // The timer has the socket as its context, so it is dropped if the socket is deleted
        // first.
        QTimer::singleShot(reply.delayMs, socket, [this, socket, bytes, segments, pause] {
            sendSegments(socket, bytes, segments, pause);
        });
    }
}

qint64 TSimTcpServer::releaseHeldReplies()
{
    qint64 sent = 0;
    for (auto& [socket, connection] : connections_) {
        if (connection->held.isEmpty())
            continue;
        sent += socket->write(connection->held);
        socket->flush();
        connection->held.clear();
    }
    return sent;
}

void TSimTcpServer::sendSegments(QTcpSocket* socket, QByteArray bytes, int segments, int pauseMs)
{
    if (!find(socket))
        return;
    // The last segment, or a single remaining byte, ends the reply and lets the queue move on.
    if (segments <= 1 || bytes.size() <= 1) {
        socket->write(bytes);
        socket->flush();
        finishReply(socket);
        return;
    }
    // Each round sends size/segments bytes (at least 1) and recurses with one segment fewer, so 10
    // bytes in 3 segments go as 3, 3 and 4.
    const qsizetype piece = std::max<qsizetype>(1, bytes.size() / segments);
    socket->write(bytes.left(piece));
    socket->flush();
    QTimer::singleShot(pauseMs, socket, [this, socket, rest = bytes.mid(piece), segments, pauseMs] {
        sendSegments(socket, rest, segments - 1, pauseMs);
    });
}

void TSimTcpServer::finishReply(QTcpSocket* socket)
{
    if (Connection* connection = find(socket)) {
        connection->busy = false;
        processNext(socket);
    }
}
