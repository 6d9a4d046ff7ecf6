#pragma once
#include "sim/SimClock.h"
#include "sim/SimRtuFramer.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>

class QTcpSocket;
class TSimController;
class TSimLine;

// Serves a TSimController as raw Modbus RTU frames over TCP: no header, the
// bytes exactly as on a serial line. Requests are cut out of the stream by
// TSimRtuFramer and answered one at a time per connection, in order; faults
// (delay, split segments, echo...) come from the controller's TSimFaults.
// Runs on the thread that owns it and never blocks it. While listening it
// drives the model in real time through clock(); stop that clock to step the
// model by hand.
class TSimTcpServer : public QObject {
    Q_OBJECT
public:
    explicit TSimTcpServer(TSimController& controller, QObject* parent = nullptr);
    // Serves every unit of the line; the line outlives the server.
    explicit TSimTcpServer(TSimLine& line, QObject* parent = nullptr);
    ~TSimTcpServer() override;

    bool listen(const QHostAddress& address, quint16 port = 0);
    quint16 serverPort() const { return server_.serverPort(); }
    bool isListening() const { return server_.isListening(); }
    QString errorString() const { return server_.errorString(); }
    void close();
    // Sends the replies kept back under the holdReplies fault, each
    // connection's in one write; returns how many bytes went.
    qint64 releaseHeldReplies();
    int connectionCount() const { return static_cast<int>(connections_.size()); }
    TSimClock& clock() { return clock_; }

    // Silence after which a half-received request is given up.
    static constexpr int staleMs = 1000;
    // Requests queued per connection beyond this are dropped, as by an overrun device.
    static constexpr std::size_t maxPending = 64;

signals:
    void requestReceived(); // a complete request was handled by the controller (its reply may follow later)

private:
    struct Connection {
        TSimRtuFramer framer;
        std::deque<TSimRtuFramer::TRequest> pending;
        bool busy = false;
        QTimer stale;
        QByteArray held; // replies kept back by the holdReplies fault
    };

    void accept();
    void receive(QTcpSocket* socket);
    void enqueue(Connection& connection, TSimRtuFramer::TRequest request);
    void flushStale(QTcpSocket* socket);
    void processNext(QTcpSocket* socket);
    void sendSegments(QTcpSocket* socket, QByteArray bytes, int segments, int pauseMs);
    void finishReply(QTcpSocket* socket);
    Connection* find(QTcpSocket* socket);

    std::unique_ptr<TSimLine> ownLine_; // a line of the one controller given
    TSimLine& line_;
    QTcpServer server_;
    TSimClock clock_;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> connections_;
};
