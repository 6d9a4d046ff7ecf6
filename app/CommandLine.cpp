/*
 * Turns the program's argument list into a TCommandLine. parse walks the arguments once, fills in
 * the options and flags, and stops at the first error it records. A --tcp value goes through
 * splitHostPort: a bracketed IPv6 address is checked with QHostAddress, a plain host is checked by
 * its form with isHostName, and any port is checked with parsePort. Checks of options against each
 * other run after the loop, and helpText returns the usage text.
 */
#include "app/CommandLine.h"

#include <QHostAddress>

namespace {
// A port written as plain digits, 1..65535 (no sign, no spaces, no other base).
bool parsePort(const QString& text, quint16& port)
{
    // More than five characters cannot be a valid port, and the cap keeps value at 99999 at most,
    // so the digit loop cannot overflow.
    if (text.isEmpty() || text.size() > 5)
        return false;
    uint value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        // For "5905", value goes 5, 59, 590, 5905.
        value = value * 10 + static_cast<uint>(c.unicode() - u'0');
    }
    // Leading zeros are accepted, so "0080" gives 80, while "0" and "70000" are refused.
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<quint16>(value);
    return true;
}

// A host name or IPv4 address as written: dot-separated labels of letters,
// digits, '-' and '_'. Checked by its form only; the name is looked up when
// the window connects, never here.
bool isHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QString& label : host.split(u'.')) {
        // An empty label comes from a leading or trailing dot or from "..", so "host." and ".host"
        // fail.
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        // Letters and digits must be ASCII: isLetterOrNumber alone would let accented letters
        // through.
        for (const QChar c : label)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'_')
                return false;
    }
    return true;
}

// "HOST", "HOST:PORT", "[IPV6]" or "[IPV6]:PORT".
bool splitHostPort(const QString& text, QString& host, quint16& port)
{
    // No blank anywhere: the address parser would forgive one inside brackets.
    for (const QChar c : text)
        if (c.isSpace())
            return false;
    QString h = text;
    QString p;
    bool hasPort = false;
    if (h.startsWith(u'[')) {
        // The first ']' closes the address, and what follows must be empty or ":PORT", so "[::1]x"
        // fails.
        const int close = h.indexOf(u']');
        if (close < 0)
            return false;
        const QString rest = h.mid(close + 1);
        // For "[::1]:5905", close is 4, h becomes "::1" and rest is ":5905".
        h = h.mid(1, close - 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return false;
            p = rest.mid(1);
            hasPort = true;
        }
        QHostAddress address;
        if (!address.setAddress(h) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return false;
    } else {
        // Only the first colon splits. An unbracketed "::1" leaves an empty host, which fails, and
        // "a:b:c" leaves the port "b:c", which parsePort refuses.
        const int colon = h.indexOf(u':');
        if (colon >= 0) {
            p = h.mid(colon + 1);
            h = h.left(colon);
            hasPort = true;
        }
        if (!isHostName(h))
            return false;
    }
    // Starts from the caller's port, so without ":PORT" the default set before the call stays.
    // host and port are written only once every check has passed, so on failure they keep their
    // old values.
    quint16 value = port;
    if (hasPort && !parsePort(p, value))
        return false;
    host = h;
    port = value;
    return true;
}
} // namespace

TCommandLine TCommandLine::parse(const QStringList& arguments)
{
    TCommandLine cmd;
    bool tcpGiven = false;
    bool replayGiven = false;
    bool serialGiven = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument as this option's value and moves i past it. At the end of the
        // list it records the error instead, and the caller breaks out of the loop.
        auto value = [&](QString& out) {
            if (i + 1 >= arguments.size()) {
                cmd.error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            out = arguments[++i];
            return true;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cmd.showHelp = true;
        } else if (a == QLatin1String("--version")) {
            cmd.showVersion = true;
        } else if (a == QLatin1String("--demo")) {
            cmd.demo = true;
        } else if (a == QLatin1String("--tcp")) {
            QString text;
            if (!value(text))
                break;
            // Set before splitting so that a HOST with no port gets the default; a later --tcp
            // replaces an earlier one.
            cmd.options.tcpPort = TLinkOptions::defaultTcpPort;
            if (!splitHostPort(text, cmd.options.tcpHost, cmd.options.tcpPort)) {
                cmd.error = QStringLiteral("--tcp: \"%1\" is not HOST, HOST:PORT, [IPV6] or [IPV6]:PORT "
                                            "(a port of 1 to 65535 in digits)")
                                .arg(text);
                cmd.badValue = true;
                break;
            }
            cmd.options.mode = TLinkMode::Tcp;
            cmd.options.connectAtStart = true;
            tcpGiven = true;
        } else if (a == QLatin1String("--serial")) {
            if (!value(cmd.options.serialPort))
                break;
            // An empty port would fall back on the settings file's port, which is
            // not what was asked for.
            if (cmd.options.serialPort.trimmed().isEmpty()) {
                cmd.error = QStringLiteral("--serial: \"%1\" is not a serial port (a device such as /dev/ttyUSB0, "
                                           "ttyUSB0 or COM1)")
                                .arg(cmd.options.serialPort);
                cmd.badValue = true;
                break;
            }
            cmd.options.mode = TLinkMode::Serial;
            cmd.options.connectAtStart = true;
            serialGiven = true;
        } else if (a == QLatin1String("--replay")) {
            if (!value(cmd.options.replayPath))
                break;
            if (cmd.options.replayPath.isEmpty()) {
                cmd.error = QStringLiteral("--replay needs a file");
                cmd.badValue = true;
                break;
            }
            replayGiven = true;
        } else if (a == QLatin1String("--replay-speed")) {
            QString text;
            if (!value(text))
                break;
            bool ok = false;
            const double speed = text == QLatin1String("max") ? 0 : text.toDouble(&ok);
            // Written so that a NaN fails too.
            if (text != QLatin1String("max") && !(ok && speed >= 1 && speed <= 1000)) {
                cmd.error = QStringLiteral("--replay-speed: \"%1\" is not a speed of 1 to 1000 or max").arg(text);
                cmd.badValue = true;
                break;
            }
            cmd.options.replaySpeed = speed;
        } else if (a.startsWith(u'-')) {
            cmd.error = QStringLiteral("unknown option %1").arg(a);
            break;
        } else {
            // Qt's own arguments (-platform, -style...) are taken out before this point.
            cmd.error = QStringLiteral("unexpected argument %1").arg(a);
            break;
        }
    }
    // The pair checks run only when the loop recorded no error, so the first error found is the
    // one reported. --demo together with --serial is not refused here.
    if (cmd.error.isEmpty() && cmd.demo && tcpGiven)
        cmd.error = QStringLiteral("--demo and --tcp cannot be used together");
    if (cmd.error.isEmpty() && replayGiven && (cmd.demo || tcpGiven || serialGiven))
        cmd.error = QStringLiteral("--replay shows a recording with no link: it cannot be used with --tcp, --serial or --demo");
    // Cleared even when an error was recorded: --tcp or --serial may have set connectAtStart
    // before --replay came.
    if (replayGiven)
        cmd.options.connectAtStart = false;
    return cmd;
}

QString TCommandLine::helpText()
{
    return QStringLiteral(
        "Usage: r47remote [options]\n"
        "Supervises and configures an R47 Series generator-set controller.\n\n"
        "  --tcp HOST[:PORT]  use the TCP gateway link (port 5905 by default) and connect at start;\n"
        "                     an IPv6 address in brackets: [::1] or [::1]:5905\n"
        "  --serial PORT      use the serial link on PORT (instead of the settings file's port) and connect\n"
        "  --demo             start the built-in simulated controller and connect to it\n"
        "  --replay FILE      replay a recorded session (.r47s) in the window, with no controller attached\n"
        "  --replay-speed S   the replay's starting speed: 1 (as recorded) to 1000 times the recorded pace,\n"
        "                     or max\n"
        "  --help             show this text\n"
        "  --version          show the program's version\n\n"
        "Without options the window starts off line on the build's default link;\n"
        "\"Comunicação / Conectar\" connects.\n");
}
