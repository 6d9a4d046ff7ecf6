#include "app/CommandLine.h"

namespace {
// "HOST", "HOST:PORT" or "[v6]:PORT".
bool splitHostPort(const QString& text, QString& host, quint16& port)
{
    QString h = text;
    QString p;
    if (h.startsWith(u'[')) {
        const int close = h.indexOf(u']');
        if (close < 0)
            return false;
        p = h.mid(close + 1);
        h = h.mid(1, close - 1);
        if (!p.isEmpty() && !p.startsWith(u':'))
            return false;
        p = p.mid(1);
    } else if (h.count(u':') == 1) {
        p = h.section(u':', 1);
        h = h.section(u':', 0, 0);
    }
    if (h.isEmpty())
        return false;
    host = h;
    if (p.isEmpty())
        return true;
    bool ok = false;
    const uint value = p.toUInt(&ok, 10);
    if (!ok || value == 0 || value > 65535)
        return false;
    port = static_cast<quint16>(value);
    return true;
}
} // namespace

TCommandLine TCommandLine::parse(const QStringList& arguments)
{
    TCommandLine cmd;
    bool tcpGiven = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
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
            cmd.options.tcpPort = TLinkOptions::defaultTcpPort;
            if (!splitHostPort(text, cmd.options.tcpHost, cmd.options.tcpPort)) {
                cmd.error = QStringLiteral("--tcp: \"%1\" is not HOST or HOST:PORT").arg(text);
                break;
            }
            cmd.options.mode = TLinkMode::Tcp;
            cmd.options.connectAtStart = true;
            tcpGiven = true;
        } else if (a == QLatin1String("--serial")) {
            if (!value(cmd.options.serialPort))
                break;
            cmd.options.mode = TLinkMode::Serial;
            cmd.options.connectAtStart = true;
        } else if (a.startsWith(u'-')) {
            cmd.error = QStringLiteral("unknown option %1").arg(a);
            break;
        } else {
            // Qt's own arguments (-platform, -style...) are taken out before this point.
            cmd.error = QStringLiteral("unexpected argument %1").arg(a);
            break;
        }
    }
    if (cmd.error.isEmpty() && cmd.demo && tcpGiven)
        cmd.error = QStringLiteral("--demo and --tcp cannot be used together");
    return cmd;
}

QString TCommandLine::helpText()
{
    return QStringLiteral(
        "Usage: r47remote [options]\n"
        "Supervises and configures an R47 Series generator-set controller.\n\n"
        "  --tcp HOST[:PORT]  use the TCP gateway link (port 5905 by default) and connect at start\n"
        "  --serial PORT      use the serial link on PORT (instead of the settings file's port) and connect\n"
        "  --demo             start the built-in simulated controller and connect to it\n"
        "  --help             show this text\n"
        "  --version          show the program's version\n\n"
        "Without options the window starts off line on the build's default link;\n"
        "\"Comunicação / Conectar\" connects.\n");
}
