/*
 * Serves a single route, GET /metrics. render() produces its body afresh on every request, and the
 * response carries the Prometheus content type. An exception from render becomes a 500 response
 * that carries the exception's message. listen accepts only a literal address, and when it cannot
 * be used it records why in m_error.
 */
#include "cli/MetricsServer.h"

#include "cli/PrometheusText.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>

#include <exception>

TMetricsServer::TMetricsServer(std::function<QByteArray()> r, QObject* parent)
    : QObject(parent), render(std::move(r)), server(std::make_unique<QHttpServer>())
{
    server->route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get, [this] {
        // Nothing thrown may reach the event loop: a scrape that fails says so.
        try {
            // A throwing render only spoils the current scrape: the next request calls it again.
            return QHttpServerResponse(QByteArray(TPrometheusText::contentType), render());
        } catch (const std::exception& e) {
            return QHttpServerResponse(QByteArray("text/plain"), QByteArray("metrics failed: ") + e.what() + '\n',
                                       QHttpServerResponse::StatusCode::InternalServerError);
        }
    });
}

TMetricsServer::~TMetricsServer() = default;

bool TMetricsServer::listen(const QString& host, quint16 port)
{
    QHostAddress address;
    if (!address.setAddress(host)) {
        m_error = QStringLiteral("--metrics: \"%1\" is not an address; give one, such as 127.0.0.1 or [::1]").arg(host);
        return false;
    }
    listening = server->listen(address, port);
    // QHttpServer::listen returns the bound port, or 0 when it fails. When port 0 was asked for,
    // this keeps the port the system chose, and port() reports it.
    if (listening == 0) {
        m_error = QStringLiteral("--metrics: cannot listen on %1 port %2 (in use, or not this machine's address)")
                      .arg(host)
                      .arg(port);
        return false;
    }
    return true;
}
