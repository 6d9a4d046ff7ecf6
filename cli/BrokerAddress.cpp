/*
 * Turns an --mqtt argument into its scheme, an optional user, a host and a port, and leaves the
 * split of host and port to TEndpoint with the scheme's default port. text() builds the address
 * back from the scheme, host and port alone, so the user never reaches a log.
 */
#include "cli/BrokerAddress.h"

#include "config/Endpoint.h"

#include <QUrl>

TBrokerAddress TBrokerAddress::parse(const QString& url)
{
    TBrokerAddress a;
    const auto fail = [&](const QString& why) {
        a.m_error = QStringLiteral("--mqtt \"%1\": %2").arg(url, why);
        return a;
    };
    QString rest;
    if (url.startsWith(QStringLiteral("mqtt://"))) {
        rest = url.mid(7);
    } else if (url.startsWith(QStringLiteral("mqtts://"))) {
        a.m_tls = true;
        rest = url.mid(8);
    } else {
        return fail(QStringLiteral("give mqtt://[user@]host[:port] or mqtts://[user@]host[:port]"));
    }
    if (rest.endsWith(u'/'))
        rest.chop(1);
    if (rest.contains(u'/') || rest.contains(u'?') || rest.contains(u'#'))
        return fail(QStringLiteral("a broker address has no path or query"));
    // The last @ ends the user part, so an @ before it stays in the user name; the name is then
    // percent-decoded, so %40 gives an @ as well.
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        const QString user = rest.left(at);
        if (user.contains(u':'))
            return fail(QStringLiteral("the broker password is never taken from the command line, where other users "
                                       "can see it; give --mqtt-password-file FILE or set R47_MQTT_PASSWORD"));
        a.m_user = QUrl::fromPercentEncoding(user.toUtf8());
        if (a.m_user.isEmpty())
            return fail(QStringLiteral("the user name before @ is empty"));
        rest = rest.mid(at + 1);
    }
    // Without a port, mqtts takes 8883 and mqtt 1883.
    const TEndpoint endpoint = TEndpoint::parse(rest, a.m_tls ? tlsPort : plainPort);
    if (!endpoint.ok())
        return fail(endpoint.error());
    a.m_host = endpoint.host();
    a.m_port = endpoint.port();
    return a;
}

QString TBrokerAddress::text() const
{
    return (m_tls ? QStringLiteral("mqtts://") : QStringLiteral("mqtt://")) + TEndpoint::text(m_host, m_port);
}
