#include "config/Endpoint.h"

#include <QStringList>

#include <arpa/inet.h>

namespace {
const QString forms = QStringLiteral("HOST, HOST:PORT, [IPV6] or [IPV6]:PORT");

// A port written as plain digits, 1..65535: no sign, no blank, no other base.
bool parsePort(const QString& text, quint16& port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    uint value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + static_cast<uint>(c.unicode() - u'0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<quint16>(value);
    return true;
}

bool isAddress(int family, const QString& text)
{
    unsigned char buffer[16];
    const QByteArray bytes = text.toLatin1();
    // toLatin1 turns what it cannot hold into '?', which no address contains.
    return inet_pton(family, bytes.constData(), buffer) == 1;
}

// An IPv6 address, with a zone after '%' for a link-local one ("fe80::1%eth0").
bool isIpv6(const QString& text)
{
    const qsizetype percent = text.indexOf(u'%');
    if (percent < 0)
        return isAddress(AF_INET6, text);
    const QString zone = text.mid(percent + 1);
    if (zone.isEmpty() || zone.size() > 15)
        return false;
    for (const QChar c : zone)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'_' && c != u'.')
            return false;
    return isAddress(AF_INET6, text.left(percent));
}

// A host name or an IPv4 address: dot-separated labels of ASCII letters,
// digits, '-' and '_'. Labels that are all digits make an IPv4 address, which
// must then be a whole one ("10.0.0.256" and "10.1" are neither a name nor an
// address, and a resolver would only guess at them).
bool isHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    bool allDigits = true;
    for (const QString& label : host.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label) {
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'_')
                return false;
            if (c < u'0' || c > u'9')
                allDigits = false;
        }
    }
    return !allDigits || isAddress(AF_INET, host);
}
} // namespace

TEndpoint TEndpoint::parse(const QString& text, quint16 defaultPort)
{
    TEndpoint e;
    const QString quoted = u'"' + text + u'"';
    const auto refuse = [&](const QString& why) {
        e.m_error = quoted + why;
        return e;
    };
    if (text.isEmpty())
        return refuse(QStringLiteral(" names no host: give ") + forms);
    for (const QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return refuse(QStringLiteral(" has a blank or a control character in it"));

    QString host = text;
    QString portText;
    bool hasPort = false;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return refuse(QStringLiteral(" has no closing bracket: write [IPV6] or [IPV6]:PORT"));
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return refuse(QStringLiteral(" has something other than :PORT after the closing bracket"));
            portText = rest.mid(1);
            hasPort = true;
        }
        if (!isIpv6(host))
            return refuse(QStringLiteral(" has no IPv6 address in its brackets (brackets hold an IPv6 address "
                                         "only; a host name or an IPv4 address goes without them)"));
    } else {
        const qsizetype colon = text.indexOf(u':');
        if (colon >= 0 && text.indexOf(u':', colon + 1) >= 0) {
            if (isIpv6(text))
                return refuse(QStringLiteral(" is an IPv6 address without brackets: write [%1], or [%1]:%2 with "
                                             "a port")
                                  .arg(text, QString::number(defaultPort)));
            return refuse(QStringLiteral(" is not ") + forms + QStringLiteral(" (an IPv6 address goes in brackets)"));
        }
        if (colon >= 0) {
            host = text.left(colon);
            portText = text.mid(colon + 1);
            hasPort = true;
        }
        if (!isHostName(host))
            return refuse(QStringLiteral(" has no valid host: a host name or an IPv4 address (letters, digits, "
                                         "'-', '_' and dots) comes before any :PORT"));
    }
    quint16 port = defaultPort;
    if (hasPort && !parsePort(portText, port))
        return refuse(QStringLiteral(" has no valid port: a port is a number from 1 to 65535 in plain digits"));
    e.m_host = host;
    e.m_port = port;
    return e;
}

QString TEndpoint::text(const QString& host, quint16 port)
{
    // One arg() call: a zone such as "%1" in the host must not be taken for a placeholder.
    const QString number = QString::number(port);
    if (host.contains(u':'))
        return QStringLiteral("[%1]:%2").arg(host, number);
    return QStringLiteral("%1:%2").arg(host, number);
}
