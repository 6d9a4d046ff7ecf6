#pragma once
// The TCP connection to the gateway: opening it within a time limit, closing
// it on purpose, and taking what arrives in bounded batches. It tells the
// program's own closing ("Desconectar", a refused password, shutdown) from the
// gateway closing or resetting the connection, so that only the latter is
// reported, and only once. Requests are written by the TCP link on its socket.
#include "link/LinkFailure.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QTcpSocket;
class QTimer;

class TGatewayConnection : public QObject {
    Q_OBJECT
public:
    // Bytes taken from the socket per read notification, and kept waiting in it:
    // a gateway that floods the link can neither hold the window nor fill memory.
    static constexpr int maxReadBatch = 4 * 1024;
    static constexpr qint64 maxReadBuffer = 64 * 1024;
    // How long the gateway may take to accept the connection.
    static constexpr int connectTimeoutMs = 15000;

    TGatewayConnection(const QString& host, quint16 port, QObject* parent = nullptr);
    ~TGatewayConnection() override;

    QTcpSocket* socket() const { return client; }
    // How long the gateway may take to accept the connection (connectTimeoutMs unless set).
    void setConnectTimeoutMs(int ms);

    // "Conectar" while no connection is open: connect, or give up an attempt
    // the gateway has not answered yet.
    void connectOrGiveUp();
    // The program closes the connection; no report follows.
    void closeOnPurpose();
    // The window closes: the connection goes at once; onClosed follows, no
    // failure is reported.
    void abortOnPurpose();
    // The owner goes: the connection is dropped and nothing more is called.
    void shutDown();

    // The connection opened; it closed (whoever closed it); bytes arrived.
    std::function<void()> onConnected;
    std::function<void()> onClosed;
    std::function<void(const std::uint8_t* bytes, std::size_t size)> onBytes;
    // It would not open, or the gateway closed it: what happened and the
    // message for the user, once per failure, while the socket is still
    // handling it (a message box belongs after that, on the event loop).
    std::function<void(const TLinkFailure& failure, const QString& message)> onFailure;
    // The message for the user about a connection that would not open or that the gateway closed.
    static QString message(const TLinkFailure& failure);

private:
    void readBatch();
    void connected();
    void disconnected();
    void failed(TLinkFailure::TKind kind, const QString& detail);

    QString host;
    quint16 port;
    QTcpSocket* client = nullptr;
    QTimer* connectTimer = nullptr;
    bool established = false;
    bool closingOnPurpose = false;
};
