/*
 * Reads and writes a link's address text. parse() picks the scheme without regard to case. A
 * gateway's host and port go to TEndpoint with a default port of 502. A serial port name runs up
 * to the first '?'. Both kinds then go through applySettings(), which splits key=value pairs and
 * refuses repeated keys. For a gateway it also refuses every key but timeout, then hands each pair
 * to applySetting() to check its range. text() writes the one fixed form that parse() reads back.
 * lineKey() and sameSettings() build on that form to tell which links share a line and whether
 * they agree on its settings.
 */
#include "fleet/LinkAddress.h"

#include "config/Endpoint.h"

#include <QStringList>

namespace {
const QString tcpScheme = QStringLiteral("tcp://");
const QString serialScheme = QStringLiteral("serial:");
constexpr quint16 defaultGatewayPort = 502;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Digits only, with no sign or blanks. The 7-digit cap keeps v at or below 9999999, so it cannot
// overflow. Example: "19200" with range 50..4000000 gives 19200, while "+5" or "" fail and leave
// 'value' untouched.
bool parseNumber(const QString& text, std::uint32_t low, std::uint32_t high, std::uint32_t& value)
{
    if (text.isEmpty() || text.size() > 7)
        return false;
    std::uint32_t v = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + static_cast<std::uint32_t>(c.unicode() - u'0');
    }
    if (v < low || v > high)
        return false;
    value = v;
    return true;
}

bool applySetting(TLinkDescription& link, const QString& key, const QString& value, QString* error)
{
    // Used in the messages. For "baud=abc" the error starts "\"baud=abc\": the baud rate…".
    const QString quoted = QStringLiteral("\"%1=%2\"").arg(key, value);
    std::uint32_t number = 0;
    if (key == u"baud") {
        if (!parseNumber(value, 50, 4000000, number))
            return fail(error, QStringLiteral("%1: the baud rate must be a number from 50 to 4000000").arg(quoted));
        link.baud = number;
    } else if (key == u"parity") {
        // Parity and framing ignore case, while data and stop must match exactly.
        const QString v = value.toUpper();
        if (v == u"N")
            link.parity = psNone;
        else if (v == u"E")
            link.parity = psEven;
        else if (v == u"O")
            link.parity = psOdd;
        else
            return fail(error, QStringLiteral("%1: the parity is N, E or O").arg(quoted));
    } else if (key == u"data") {
        if (value == u"7")
            link.dataBits = db7;
        else if (value == u"8")
            link.dataBits = db8;
        else
            return fail(error, QStringLiteral("%1: the data bits are 7 or 8").arg(quoted));
    } else if (key == u"stop") {
        if (value == u"1")
            link.stopBits = sb1;
        else if (value == u"2")
            link.stopBits = sb2;
        else
            return fail(error, QStringLiteral("%1: the stop bits are 1 or 2").arg(quoted));
    } else if (key == u"timeout") {
        if (!parseNumber(value, 20, 60000, number))
            return fail(error, QStringLiteral("%1: the reply time-out is a number of milliseconds from 20 to 60000").arg(quoted));
        link.replyTimeoutMs = static_cast<int>(number);
    } else if (key == u"framing") {
        const QString v = value.toLower();
        if (v == u"rtu")
            link.framing = tmRTU;
        else if (v == u"ascii")
            link.framing = tmASCII;
        else
            return fail(error, QStringLiteral("%1: the framing is rtu or ascii").arg(quoted));
    } else {
        return fail(error, QStringLiteral("\"%1\" is not a serial setting (baud, parity, data, stop, framing, timeout)").arg(key));
    }
    return true;
}

// The settings after '?': key=value pairs joined by '&', each key once; a
// gateway takes only the time-out.
bool applySettings(TLinkDescription& link, const QString& query, const QString& text, QString* error)
{
    QStringList seen;
    // An empty query, as in "serial:COM1?", splits into one empty pair and fails below. So does
    // "=5", whose key is empty.
    for (const QString& pair : query.split(u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals <= 0)
            return fail(error, QStringLiteral("\"%1\": \"%2\" is not a setting=value pair").arg(text, pair));
        // Keys are lowered before the repeat check, so "Baud=9600&baud=19200" is a repeat. Values
        // are not trimmed.
        const QString key = pair.left(equals).toLower();
        if (seen.contains(key))
            return fail(error, QStringLiteral("\"%1\": \"%2\" is given twice").arg(text, key));
        seen.append(key);
        if (link.isTcp() && key != u"timeout")
            return fail(error, QStringLiteral("\"%1\": a gateway takes only timeout=MS, not \"%2\"").arg(text, key));
        if (!applySetting(link, key, pair.mid(equals + 1), error))
            return false;
    }
    return true;
}

std::optional<TLinkDescription> parseSerial(const QString& rest, const QString& text, QString* error)
{
    // Any later '?' stays in the query and ends up inside a value.
    const qsizetype question = rest.indexOf(u'?');
    const QString port = question < 0 ? rest : rest.left(question);
    if (port.isEmpty()) {
        fail(error, QStringLiteral("\"%1\" names no serial port").arg(text));
        return std::nullopt;
    }
    // '&' and '=' are refused as well, because they would break the query that text() writes after
    // the name.
    for (const QChar c : port)
        if (c.isSpace() || c.unicode() < 0x20 || c == u'&' || c == u'=') {
            fail(error, QStringLiteral("\"%1\": the serial port's name holds a blank or a control character").arg(text));
            return std::nullopt;
        }
    // Settings the query leaves out keep TLinkDescription's defaults.
    TLinkDescription link;
    link.transport = TLinkDescription::TTransport::serial;
    link.serialPort = port;
    if (question >= 0 && !applySettings(link, rest.mid(question + 1), text, error))
        return std::nullopt;
    return link;
}
} // namespace

std::optional<TLinkDescription> TLinkAddress::parse(const QString& text, QString* error)
{
    if (text.startsWith(tcpScheme, Qt::CaseInsensitive)) {
        if (text.size() == tcpScheme.size()) {
            fail(error, QStringLiteral("\"%1\" names no gateway").arg(text));
            return std::nullopt;
        }
        const QString rest = text.mid(tcpScheme.size());
        const qsizetype question = rest.indexOf(u'?');
        const TEndpoint endpoint = TEndpoint::parse(question < 0 ? rest : rest.left(question), defaultGatewayPort);
        if (!endpoint.ok()) {
            // TEndpoint's own message is passed on as it stands, without the whole text.
            fail(error, endpoint.error());
            return std::nullopt;
        }
        TLinkDescription link;
        link.transport = TLinkDescription::TTransport::tcp;
        link.host = endpoint.host();
        link.port = endpoint.port();
        if (question >= 0 && !applySettings(link, rest.mid(question + 1), text, error))
            return std::nullopt;
        return link;
    }
    if (text.startsWith(serialScheme, Qt::CaseInsensitive))
        return parseSerial(text.mid(serialScheme.size()), text, error);
    fail(error, QStringLiteral("\"%1\" is neither tcp://HOST:PORT nor serial:PORT?SETTINGS").arg(text));
    return std::nullopt;
}

QString TLinkAddress::text(const TLinkDescription& link)
{
    // A time-out equal to a default-constructed description's is left out. That keeps text() and
    // lineKey() free of a setting nobody gave.
    const QString timeout = link.replyTimeoutMs == TLinkDescription{}.replyTimeoutMs
                                ? QString()
                                : QStringLiteral("timeout=%1").arg(link.replyTimeoutMs);
    if (link.isTcp())
        return tcpScheme + TEndpoint::text(link.host, link.port) + (timeout.isEmpty() ? QString() : u'?' + timeout);
    // Any parity other than even or odd is written as N. For a 9600-baud even-parity port with 8
    // data bits, 1 stop bit and RTU, the result is
    // "serial:COM3?baud=9600&parity=E&data=8&stop=1&framing=rtu".
    const char* parity = link.parity == psEven ? "E" : link.parity == psOdd ? "O" : "N";
    // All at once: a port's name with "%5" in it must not be taken for a placeholder.
    return QStringLiteral("serial:%1?baud=%2&parity=%3&data=%4&stop=%5&framing=%6")
               .arg(link.serialPort, QString::number(link.baud), QLatin1String(parity),
                    QString::number(link.dataBits == db7 ? 7 : 8), QString::number(link.stopBits == sb2 ? 2 : 1),
                    link.framing == tmASCII ? QStringLiteral("ascii") : QStringLiteral("rtu")) +
           (timeout.isEmpty() ? QString() : u'&' + timeout);
}

QString TLinkAddress::lineKey(const TLinkDescription& link)
{
    if (link.isTcp())
        return tcpScheme + TEndpoint::text(link.host.toLower(), link.port);
    return serialScheme + link.serialPort;
}

bool TLinkAddress::sameSettings(const TLinkDescription& a, const TLinkDescription& b)
{
    // A gateway against a serial port gives different keys, so the result is false. Two gateways
    // on one key need only agree on the time-out.
    if (a.isTcp() || b.isTcp())
        return lineKey(a) == lineKey(b) && a.replyTimeoutMs == b.replyTimeoutMs;
    // Two serial links agree only when the port, every setting and the time-out all match, as
    // text() writes them out in full.
    return text(a) == text(b);
}
