/*
 * Walks the arguments once, left to right, filling a TCommandLine and stopping at the first
 * problem, whose message is left in error. An option's value is taken from the next argument by a
 * shared lambda; badValue is set only when that value itself is refused. After the walk, options
 * that cannot go together are checked, each only while no error is set, so the first message found
 * is the one kept.
 */
#include "config/CommandLine.h"

#include "config/Endpoint.h"

TCommandLine TCommandLine::parse(const QStringList& arguments)
{
    TCommandLine cmd;
    bool tcpGiven = false;
    bool replayGiven = false;
    bool serialGiven = false;
    // Starts at 1, past the program name.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Advances i past the value, so the value is never read again as an option; when the
        // option is the last argument it sets the error and the caller breaks out.
        auto value = [&](QString& out) {
            if (i + 1 >= arguments.size()) {
                // A missing value leaves badValue false.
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
            // A port-less endpoint gets the default: "gw" gives gw on
            // TLinkOptions::defaultTcpPort, "[::1]:502" gives ::1 on 502.
            const TEndpoint endpoint = TEndpoint::parse(text, TLinkOptions::defaultTcpPort);
            if (!endpoint.ok()) {
                cmd.error = QStringLiteral("--tcp: ") + endpoint.error();
                cmd.badValue = true;
                break;
            }
            cmd.options.tcpHost = endpoint.host();
            cmd.options.tcpPort = endpoint.port();
            // --tcp and --serial may both be given; whichever comes later sets the mode.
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
        } else if (a == QLatin1String("--fleet")) {
            if (!value(cmd.options.fleetPath))
                break;
            // Only an empty name is refused; the file is not opened here.
            if (cmd.options.fleetPath.isEmpty()) {
                cmd.error = QStringLiteral("--fleet needs a registry file (R47Geradores.json)");
                cmd.badValue = true;
                break;
            }
            cmd.options.showFleetAtStart = true;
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
            // "max" is stored as speed 0; any other text must parse as a number.
            const double speed = text == QLatin1String("max") ? 0 : text.toDouble(&ok);
            // Written so that a NaN fails too.
            if (text != QLatin1String("max") && !(ok && speed >= 1 && speed <= 1000)) {
                cmd.error = QStringLiteral("--replay-speed: \"%1\" is not a speed of 1 to 1000 or max").arg(text);
                cmd.badValue = true;
                break;
            }
            // The range is inclusive: "1000" and "1e3" pass, "0.5" fails.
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
    // Each combination check runs only while error is empty, so an earlier message is never
    // replaced.
    if (cmd.error.isEmpty() && cmd.demo && tcpGiven)
        cmd.error = QStringLiteral("--demo and --tcp cannot be used together");
    if (cmd.error.isEmpty() && replayGiven && (cmd.demo || tcpGiven || serialGiven))
        cmd.error = QStringLiteral("--replay shows a recording with no link: it cannot be used with --tcp, --serial or --demo");
    if (cmd.error.isEmpty() && !cmd.options.fleetPath.isEmpty() && (cmd.demo || replayGiven))
        cmd.error = QStringLiteral("--fleet cannot be used with --demo (which brings its own fleet) or --replay");
    // Runs even when an error was set, so a replay request never leaves connectAtStart true.
    if (replayGiven)
        cmd.options.connectAtStart = false;
    return cmd;
}

QString TCommandLine::helpText()
{
    // Lists every option parse recognises, "-h" aside.
    return QStringLiteral(
        "Usage: r47remote [options]\n"
        "Supervises and configures an R47 Series generator-set controller.\n\n"
        "  --tcp HOST[:PORT]  use the TCP gateway link (port 5905 by default) and connect at start;\n"
        "                     an IPv6 address in brackets: [::1] or [::1]:5905\n"
        "  --serial PORT      use the serial link on PORT (instead of the settings file's port) and connect\n"
        "  --demo             start the built-in simulated controller and connect to it, with a small\n"
        "                     simulated fleet in \"Geradores / Visão geral\"\n"
        "  --fleet FILE       open the fleet overview at start on this registry of generator sets\n"
        "                     (R47Geradores.json's format)\n"
        "  --replay FILE      replay a recorded session (.r47s) in the window, with no controller attached\n"
        "  --replay-speed S   the replay's starting speed: 1 (as recorded) to 1000 times the recorded pace,\n"
        "                     or max\n"
        "  --help             show this text\n"
        "  --version          show the program's version\n\n"
        "Without options the window starts off line on the build's default link;\n"
        "\"Comunicação / Conectar\" connects.\n");
}
