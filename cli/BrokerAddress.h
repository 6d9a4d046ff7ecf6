#pragma once
// The broker as --mqtt names it: mqtt://[user@]host[:port] or mqtts://...
// A password in the address is refused (other users read a process's
// arguments); it comes from --mqtt-password-file or R47_MQTT_PASSWORD.
#include <QString>
#include <QtGlobal>

class TBrokerAddress {
public:
    static constexpr quint16 plainPort = 1883;
    static constexpr quint16 tlsPort = 8883;

    static TBrokerAddress parse(const QString& url);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    bool tls() const { return m_tls; }
    // Empty: the connection is not authenticated.
    const QString& user() const { return m_user; }
    const QString& host() const { return m_host; }
    quint16 port() const { return m_port; }
    // The address again without the user: "mqtt://127.0.0.1:1883", for logs.
    QString text() const;

private:
    bool m_tls = false;
    QString m_user;
    QString m_host;
    quint16 m_port = 0;
    QString m_error;
};
