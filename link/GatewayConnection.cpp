/*
 * Wraps a QTcpSocket to the gateway with a single-shot connect timer and two flags, established
 * and closingOnPurpose, which decide which socket events become a failure report. A failed attempt
 * is reported from errorOccurred, and the drop of an open connection from disconnected(). A close
 * the program makes sets the flag first, so it is not reported. Incoming bytes reach onBytes in
 * chunks of at most maxReadBatch, one chunk per event-loop turn. shutDown() cuts signals and
 * callbacks before aborting.
 */
#include "link/GatewayConnection.h"

#include "config/Endpoint.h"
#include "link/SocketErrorText.h"

#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>

TGatewayConnection::TGatewayConnection(const QString& h, quint16 p, QObject* parent)
    : QObject(parent), host(h), port(p)
{
    client = new QTcpSocket(this);
    client->setObjectName(QStringLiteral("Client"));
    // Bytes not taken yet stay in the system's buffers, so a flooding gateway
    // is slowed down by TCP itself instead of filling memory.
    client->setReadBufferSize(maxReadBuffer);
    connectTimer = new QTimer(this);
    connectTimer->setSingleShot(true);
    connectTimer->setInterval(connectTimeoutMs);
    // Once the connection is open, the timer's expiry has no effect.
    connect(connectTimer, &QTimer::timeout, this, [this] {
        if (client->state() == QAbstractSocket::ConnectedState)
            return;
        client->abort();
        failed(TLinkFailure::TKind::connectTimeout, {});
    });
    connect(client, &QTcpSocket::connected, this, &TGatewayConnection::connected);
    connect(client, &QTcpSocket::disconnected, this, &TGatewayConnection::disconnected);
    connect(client, &QTcpSocket::readyRead, this, &TGatewayConnection::readBatch);
    connect(client, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The gateway closing or resetting an open connection is reported
        // once, when it is found closed.
        if (error == QAbstractSocket::RemoteHostClosedError || established)
            return;
        // Stopping the timer keeps a failed attempt from being reported a second time as a
        // time-out.
        connectTimer->stop();
        const QString reason = SocketErrorText::reason(error, client->errorString());
        failed(error == QAbstractSocket::ConnectionRefusedError ? TLinkFailure::TKind::connectRefused
                                                                : TLinkFailure::TKind::connectFailed,
               reason);
    });
}

TGatewayConnection::~TGatewayConnection()
{
    shutDown();
}

void TGatewayConnection::shutDown()
{
    // Signals are cut before the abort, so the abort reaches neither disconnected() nor the error
    // handler.
    client->disconnect(this);
    connectTimer->stop();
    onConnected = nullptr;
    onClosed = nullptr;
    onBytes = nullptr;
    onFailure = nullptr;
    client->abort();
}

void TGatewayConnection::setConnectTimeoutMs(int ms)
{
    connectTimer->setInterval(ms);
}

void TGatewayConnection::connectOrGiveUp()
{
    // Any state other than unconnected, such as a lookup or connect in progress, is given up
    // rather than retried.
    if (client->state() == QAbstractSocket::UnconnectedState) {
        client->connectToHost(host, port);
        connectTimer->start();
    } else {
        connectTimer->stop();
        client->abort();
    }
}

void TGatewayConnection::closeOnPurpose()
{
    // The flag is set before closing, so disconnected() finds it whenever it runs.
    closingOnPurpose = true;
    client->disconnectFromHost();
}

void TGatewayConnection::abortOnPurpose()
{
    closingOnPurpose = true;
    client->abort();
}

void TGatewayConnection::connected()
{
    // This clears a flag left by an earlier close the program made, so a later drop of this
    // connection is still reported.
    closingOnPurpose = false;
    established = true;
    connectTimer->stop();
    if (onConnected)
        onConnected();
}

void TGatewayConnection::disconnected()
{
    // Both flags are read and then reset before onClosed runs, so the next connection starts
    // clean.
    const bool wasOpen = established;
    const bool onPurpose = closingOnPurpose;
    established = false;
    closingOnPurpose = false;
    if (onClosed)
        onClosed();
    // Only an open connection the program did not close becomes peerClosed; a failed attempt was
    // already reported by the error handler.
    if (wasOpen && !onPurpose) {
        // Closed with no error of the socket's own: the gateway ended it.
        const QAbstractSocket::SocketError error = client->error() == QAbstractSocket::UnknownSocketError
                                                       ? QAbstractSocket::RemoteHostClosedError
                                                       : client->error();
        const QString reason = SocketErrorText::reason(error, client->errorString());
        failed(TLinkFailure::TKind::peerClosed, reason);
    }
}

void TGatewayConnection::readBatch()
{
    // One batch per call; what is left is taken on the next turn of the event
    // loop, since the socket announces only new data.
    char chunk[maxReadBatch];
    // Each call reads at most maxReadBatch bytes; an empty or failed read schedules nothing more.
    const qint64 n = client->read(chunk, sizeof chunk);
    if (n <= 0)
        return;
    // The queued call reads the rest on a later turn, so other events run between batches.
    if (client->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &TGatewayConnection::readBatch, Qt::QueuedConnection);
    if (onBytes)
        onBytes(reinterpret_cast<const std::uint8_t*>(chunk), static_cast<std::size_t>(n));
}

void TGatewayConnection::failed(TLinkFailure::TKind kind, const QString& detail)
{
    if (!onFailure)
        return;
    // systemError stays 0 here; the socket's own error text is passed as systemText.
    const TLinkFailure failure{kind, TEndpoint::text(host, port), 0, detail, client->errorString()};
    onFailure(failure, message(failure));
}

QString TGatewayConnection::message(const TLinkFailure& failure)
{
    switch (failure.kind) {
    case TLinkFailure::TKind::connectTimeout:
        return QStringLiteral("Sem resposta de %1; a conexão foi cancelada.").arg(failure.where);
    case TLinkFailure::TKind::peerClosed:
        return QStringLiteral("O gateway %1 encerrou a conexão (%2).").arg(failure.where, failure.detail);
    default: return QStringLiteral("Falha na conexão com %1: %2").arg(failure.where, failure.detail);
    }
}
