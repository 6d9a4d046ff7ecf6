#pragma once
// The Prometheus endpoint: GET /metrics over HTTP (Qt HTTP Server), the body
// rendered at each scrape from what the gateway knows then. It listens on the
// address it is given, loopback unless the user names another: the numbers
// of a site's generators are nobody else's business.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QHttpServer;

class TMetricsServer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* defaultAddress = "127.0.0.1";
    static constexpr quint16 defaultPort = 9547;

    explicit TMetricsServer(std::function<QByteArray()> render, QObject* parent = nullptr);
    ~TMetricsServer() override;

    // host: an address, never a name (nothing is looked up); port 0 picks a
    // free one. False, with error(), when it cannot listen there.
    bool listen(const QString& host, quint16 port);
    quint16 port() const { return listening; }
    const QString& error() const { return m_error; }

private:
    std::function<QByteArray()> render;
    std::unique_ptr<QHttpServer> server;
    quint16 listening = 0;
    QString m_error;
};
