/*
 * Turns r47ctl's argument list into a TCtlOptions and refuses anything malformed, out of range or
 * not applicable to the chosen command and link with a TCtlError carrying TExitCode::usage.
 * parse() walks the words once: it gathers command words, sets fields, and records every option
 * name seen in a list. Then it checks the shape of the command, checks the options against it
 * through a scope table, and hands serve to checkServe. linkDescription() maps the parsed fields
 * onto a TLinkDescription, and linkHint() names what to check on that link. usage() fills the help
 * text from a default-built TCtlOptions, so the documented defaults follow the fields' starting
 * values.
 */
#include "cli/CtlOptions.h"

#include "cli/BrokerAddress.h"
#include "cli/CtlError.h"
#include "cli/GatewayTopics.h"
#include "config/Endpoint.h"
#include "panel/PanelLayout.h"

#include <optional>

namespace {
// Every command-line error passes through here, so each one ends with the pointer to --help and
// maps to exit code 2. Being noreturn lets value-returning callers such as valueOf and number call
// it without a return after it.
[[noreturn]] void fail(const QString& text)
{
    throw TCtlError(TExitCode::usage, text.toStdString() + "\n(r47ctl --help lists the commands)");
}

// Consumes the word after the option at i as its value and advances i through the reference, so
// the caller's loop skips it. Example: args {"r47ctl","--unit","3"} with i=1 returns "3" and
// leaves i at 2. The value is taken whatever it looks like, so "--unit --json" hands "--json" to
// number(), which refuses it.
QString valueOf(const QStringList& args, int& i)
{
    if (i + 1 >= args.size())
        fail(QStringLiteral("%1 needs a value").arg(args[i]));
    return args[++i];
}

// Reads text as a decimal int and accepts only low..high inclusive. Example: "--unit 0" gives n=0
// < 1 and fails with "0 is not a number from 1 to 247". Text that is not a number leaves ok false
// and fails the same way.
int number(const QString& option, const QString& text, int low, int high)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high)
        fail(QStringLiteral("%1: %2 is not a number from %3 to %4").arg(option, text).arg(low).arg(high));
    return n;
}
// serve takes every unit's line from the registry, and says where its
// outputs go; what would be ignored is refused.
void checkServe(const TCtlOptions& o, const QStringList& given)
{
    // The list holds names without any "=value", so "--tcp=host" is refused here just as "--tcp
    // host" is.
    for (const char* linkOption : {"--tcp", "--serial", "--baud", "--parity", "--stop-bits", "--data-bits", "--ascii",
                                   "--unit", "--timeout", "--password-file"})
        if (given.contains(QLatin1String(linkOption)))
            fail(QStringLiteral("%1 does not apply to serve: each unit's line and address come from the registry "
                                "(--fleet)")
                     .arg(QLatin1String(linkOption)));
    if (o.fleetFile.isEmpty())
        fail(QStringLiteral("serve needs the registry of its units: --fleet FILE"));
    // Serve needs at least one output; either one alone is enough.
    if (o.mqttUrl.isEmpty() && !o.metrics)
        fail(QStringLiteral("serve needs somewhere to publish: --mqtt URL, --metrics [HOST:]PORT, or both"));
    // Without a broker, the MQTT-only options are refused and nothing more is left to check. The
    // early return also keeps TBrokerAddress::parse below from seeing an empty URL.
    if (o.mqttUrl.isEmpty()) {
        for (const char* mqttOnly : {"--mqtt-ca", "--mqtt-password-file", "--mqtt-prefix", "--ha-discovery",
                                     "--allow-keys"})
            if (given.contains(QLatin1String(mqttOnly)))
                fail(QStringLiteral("%1 needs --mqtt").arg(QLatin1String(mqttOnly)));
        return;
    }
    // parse() already failed on any --mqtt value whose TBrokerAddress was not ok, so only its TLS
    // flag and user are read here.
    const TBrokerAddress broker = TBrokerAddress::parse(o.mqttUrl);
    if (!o.mqttCaFile.isEmpty() && !broker.tls())
        fail(QStringLiteral("--mqtt-ca applies to an mqtts:// broker"));
    if (!o.mqttPasswordFile.isEmpty() && broker.user().isEmpty())
        fail(QStringLiteral("--mqtt-password-file needs a user: --mqtt mqtt://USER@HOST"));
}
} // namespace

// Index 0 is the program name. Command words and options may come in any order, because each word
// is sorted on its own. For a repeated option the last value stands, except for --tcp after
// --serial or the reverse.
TCtlOptions TCtlOptions::parse(const QStringList& args)
{
    TCtlOptions o;
    QStringList given; // the options on the line, to refuse those that do not apply
    bool optionsEnded = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& word = args[i];
        if (optionsEnded || !word.startsWith(u'-') || word.size() == 1) {
            o.command << word; // "-" is a word: standard output, for params get
            continue;
        }
        // After "--", every word is a command word even when it starts with '-', for example a
        // file named "-old.par".
        if (word == u"--") {
            optionsEnded = true;
            continue;
        }
        // --name=value stands for --name value.
        const qsizetype equals = word.startsWith(QStringLiteral("--")) ? word.indexOf(u'=') : -1;
        // Only long options are split at '='. Example: "--unit=5" gives a="--unit" and attached
        // "5", while "--log=" attaches an empty value instead of taking the next word.
        const QString a = equals < 0 ? word : word.left(equals);
        const std::optional<QString> attached = equals < 0 ? std::nullopt : std::optional<QString>(word.mid(equals + 1));
        // An attached value wins; otherwise the next word is consumed, and the captured i moves
        // past it.
        const auto value = [&] { return attached ? *attached : valueOf(args, i); };
        // Switches refuse an attached value, so "--json=true" fails. The lambda returns true so
        // that it can be assigned to the field directly.
        const auto flag = [&] {
            if (attached)
                fail(QStringLiteral("%1 takes no value").arg(a));
            return true;
        };
        // This option is refused before it is recorded, and the message names the other ways to
        // give a password.
        if (a == u"--password") {
            fail(QStringLiteral("passwords are never taken from the command line, where other users can see them; "
                                "give --password-file FILE, set R47_COMM_PASSWORD and R47_PARAM_PASSWORD, or answer "
                                "the prompt"));
        }
        // Names are recorded even when repeated; the later checks only ask whether a name is
        // present.
        given << a;
        if (a == u"--help" || a == u"-h") {
            o.help = flag();
        } else if (a == u"--version") {
            o.version = flag();
        } else if (a == u"--tcp") {
            const QString v = value();
            // Whichever of --tcp and --serial comes second finds link already set and fails,
            // whatever the order. Repeating the same one is allowed.
            if (o.link == TLinkKind::serial)
                fail(QStringLiteral("give either --tcp or --serial, not both"));
            o.link = TLinkKind::tcp;
            // A HOST without ":PORT" takes defaultTcpPort, and TEndpoint's own error text is
            // passed on after the option name.
            const TEndpoint endpoint = TEndpoint::parse(v, defaultTcpPort);
            if (!endpoint.ok())
                fail(QStringLiteral("--tcp: ") + endpoint.error());
            o.host = endpoint.host();
            o.tcpPort = endpoint.port();
        } else if (a == u"--serial") {
            if (o.link == TLinkKind::tcp)
                fail(QStringLiteral("give either --tcp or --serial, not both"));
            o.link = TLinkKind::serial;
            o.serialPort = value();
            // A port of spaces only is refused here rather than at open time.
            if (o.serialPort.trimmed().isEmpty())
                fail(QStringLiteral("--serial needs a port: a device such as /dev/ttyUSB0, ttyUSB0 or COM1"));
        } else if (a == u"--baud") {
            o.baud = static_cast<std::uint32_t>(number(a, value(), 50, 4000000));
        } else if (a == u"--parity") {
            // Uppercasing accepts "e". Only the single letter is stored, and linkDescription()
            // maps it to psEven, psOdd or psNone.
            const QString v = value().toUpper();
            if (v != u"N" && v != u"E" && v != u"O")
                fail(QStringLiteral("--parity takes N, E or O"));
            o.parity = v[0].toLatin1();
        } else if (a == u"--stop-bits") {
            o.stopBits = number(a, value(), 1, 2);
        } else if (a == u"--data-bits") {
            o.dataBits = number(a, value(), 7, 8);
        } else if (a == u"--ascii") {
            o.ascii = flag();
        } else if (a == u"--unit") {
            // The checked range 1..247 always fits the uint8_t field, so the cast cannot wrap.
            o.unit = static_cast<std::uint8_t>(number(a, value(), 1, 247));
        } else if (a == u"--timeout") {
            o.timeoutMs = number(a, value(), 50, 60000);
        } else if (a == u"--password-file") {
            o.passwordFile = value();
        } else if (a == u"--json") {
            o.json = flag();
        } else if (a == u"--dry-run") {
            o.dryRun = flag();
        } else if (a == u"--yes") {
            o.yes = flag();
        } else if (a == u"--page") {
            o.page = number(a, value(), 1, 22);
        } else if (a == u"--count") {
            o.count = number(a, value(), 1, 1000000000);
        } else if (a == u"--max-failures") {
            o.maxFailures = number(a, value(), 1, 1000000000);
        } else if (a == u"--log") {
            o.logFile = value();
        } else if (a == u"--from") {
            // --from and --to are checked one at a time here. Their order is checked after the
            // loop, and only for scan.
            o.firstUnit = number(a, value(), 1, 247);
        } else if (a == u"--to") {
            o.lastUnit = number(a, value(), 1, 247);
        } else if (a == u"--all-settings") {
            o.allSettings = flag();
        } else if (a == u"--fleet") {
            o.fleetFile = value();
        } else if (a == u"--mqtt") {
            // The URL is checked as soon as it is read, so a malformed one is reported before any
            // scope error for a command other than serve.
            o.mqttUrl = value();
            const TBrokerAddress broker = TBrokerAddress::parse(o.mqttUrl);
            if (!broker.ok())
                fail(broker.error());
        } else if (a == u"--mqtt-ca") {
            o.mqttCaFile = value();
        } else if (a == u"--mqtt-password-file") {
            o.mqttPasswordFile = value();
        } else if (a == u"--mqtt-prefix") {
            o.mqttPrefix = value();
            // checkPrefix returns an empty string for an acceptable prefix and the reason
            // otherwise.
            const QString why = TGatewayTopics::checkPrefix(o.mqttPrefix);
            if (!why.isEmpty())
                fail(why);
        } else if (a == u"--ha-discovery") {
            o.haDiscovery = flag();
        } else if (a == u"--allow-keys") {
            o.allowKeys = flag();
        } else if (a == u"--metrics") {
            const QString v = value();
            o.metrics = true;
            // A port alone listens on loopback.
            bool portOnly = false;
            v.toUInt(&portOnly);
            if (portOnly) {
                o.metricsPort = static_cast<quint16>(number(a, v, 1, 65535));
            } else {
                const TEndpoint endpoint = TEndpoint::parse(v, defaultMetricsPort);
                if (!endpoint.ok())
                    fail(QStringLiteral("--metrics: ") + endpoint.error());
                o.metricsHost = endpoint.host();
                o.metricsPort = endpoint.port();
            }
        } else {
            // This catches any other word that starts with '-', including single-dash words other
            // than "-h" and "-".
            fail(QStringLiteral("unknown option %1").arg(a));
        }
    }
    // Help and version skip every check on the command, so "r47ctl --help anything" succeeds.
    // Unknown options have already failed in the loop.
    if (o.help || o.version)
        return o;
    if (o.command.isEmpty())
        fail(QStringLiteral("no command given"));
    static const QStringList known = {QStringLiteral("status"), QStringLiteral("params"), QStringLiteral("clock"),
                                      QStringLiteral("maintenance"), QStringLiteral("monitor"),
                                      QStringLiteral("watch"), QStringLiteral("scan"), QStringLiteral("serve")};
    if (!known.contains(o.command[0]))
        fail(QStringLiteral("unknown command %1").arg(o.command[0]));
    const QString& c = o.command[0];
    // Counts all command words, the command included. Example: "params get a.par" is 3, and
    // "status extra" fails with "status extra takes 1 words".
    const auto words = [&](int n) {
        if (o.command.size() != n)
            fail(QStringLiteral("%1 takes %2 words").arg(o.command.join(u' ')).arg(n));
    };
    if (c == u"status" || c == u"monitor" || c == u"watch" || c == u"scan" || c == u"serve") {
        words(1);
    } else if (c == u"params") {
        static const QStringList sub = {QStringLiteral("get"), QStringLiteral("show"), QStringLiteral("diff"),
                                        QStringLiteral("set")};
        // The subcommand must be the second word, and words(3) then asks for exactly one FILE
        // after it.
        if (o.command.size() < 2 || !sub.contains(o.command[1]))
            fail(QStringLiteral("params needs one of get, show, diff, set"));
        words(3);
    } else if (c == u"clock") {
        // value(1) gives an empty string when the word is missing, so a bare "clock" fails with
        // this message.
        if (o.command.value(1) != u"sync")
            fail(QStringLiteral("clock needs sync"));
        words(2);
    } else if (c == u"maintenance") {
        if (o.command.value(1) != u"mark")
            fail(QStringLiteral("maintenance needs mark"));
        words(2);
    }

    // This is checked for any link, so with --tcp "--data-bits 7" without --ascii is refused here
    // before the serial-only check below.
    if (o.dataBits == 7 && !o.ascii)
        fail(QStringLiteral("--data-bits 7 needs --ascii: a Modbus RTU frame uses all eight bits of each character"));
    // An option that would be ignored is refused: a user who gives it expects it to act.
    const QString name =
        c == u"status" || c == u"monitor" || c == u"watch" || c == u"scan" || c == u"serve" ? c : o.command.mid(0, 2).join(u' ');
    // Only the name list is looked at. An option given with its default value is still refused on
    // a TCP link.
    if (o.link == TLinkKind::tcp) {
        for (const char* serialOnly : {"--baud", "--parity", "--stop-bits", "--data-bits", "--ascii"})
            if (given.contains(QLatin1String(serialOnly)))
                fail(QStringLiteral("%1 applies to a serial link (--serial), not to --tcp: the gateway's serial "
                                    "side is set on the gateway")
                         .arg(QLatin1String(serialOnly)));
    }
    // Each entry lists the command names an option acts on, and `where` is the text used in the
    // error. Names are built as above: one word for status, monitor, watch, scan and serve,
    // otherwise the first two words, such as "params set" or "clock sync". Options missing from
    // the table (--tcp, --serial, --unit, --timeout, --password-file and the serial settings) pass
    // this check and are limited only by the link, scan and serve checks.
    const struct {
        const char* option;
        QStringList commands;
        const char* where;
    } scopes[] = {
        {"--dry-run", {QStringLiteral("params set")}, "params set"},
        {"--yes", {QStringLiteral("params set")}, "params set"},
        {"--json",
         {QStringLiteral("status"), QStringLiteral("params get"), QStringLiteral("params show"),
          QStringLiteral("scan")},
         "status, params get, params show and scan"},
        {"--page", {QStringLiteral("status")}, "status"},
        {"--count", {QStringLiteral("monitor")}, "monitor"},
        {"--log", {QStringLiteral("monitor")}, "monitor"},
        {"--max-failures", {QStringLiteral("watch"), QStringLiteral("monitor")}, "watch and monitor"},
        {"--from", {QStringLiteral("scan")}, "scan"},
        {"--to", {QStringLiteral("scan")}, "scan"},
        {"--all-settings", {QStringLiteral("scan")}, "scan"},
        {"--fleet", {QStringLiteral("serve")}, "serve"},
        {"--mqtt", {QStringLiteral("serve")}, "serve"},
        {"--mqtt-ca", {QStringLiteral("serve")}, "serve"},
        {"--mqtt-password-file", {QStringLiteral("serve")}, "serve"},
        {"--mqtt-prefix", {QStringLiteral("serve")}, "serve"},
        {"--ha-discovery", {QStringLiteral("serve")}, "serve"},
        {"--allow-keys", {QStringLiteral("serve")}, "serve"},
        {"--metrics", {QStringLiteral("serve")}, "serve"},
    };
    // Example: "status --count 3" builds the name "status", while --count lists only "monitor", so
    // it fails with "--count applies to monitor, not to status".
    for (const auto& scope : scopes)
        if (given.contains(QLatin1String(scope.option)) && !scope.commands.contains(name))
            fail(QStringLiteral("%1 applies to %2, not to %3")
                     .arg(QLatin1String(scope.option), QLatin1String(scope.where), name));
    if (name == u"scan") {
        // A scan asks every address and no password: these would be ignored.
        for (const char* unused : {"--unit", "--password-file"})
            if (given.contains(QLatin1String(unused)))
                fail(QStringLiteral("%1 does not apply to scan: it tries the addresses --from to --to and reads no "
                                    "protected data")
                         .arg(QLatin1String(unused)));
        // Equal bounds are allowed and try a single address.
        if (o.firstUnit > o.lastUnit)
            fail(QStringLiteral("scan: --from %1 lies after --to %2").arg(o.firstUnit).arg(o.lastUnit));
        if (o.allSettings && o.link == TLinkKind::tcp)
            fail(QStringLiteral("--all-settings applies to a serial link (--serial), not to --tcp: the gateway's "
                                "serial side is set on the gateway"));
        // The short scan time-out is used only when --timeout is absent from the name list, so an
        // explicit --timeout is kept even when it equals the default.
        if (!given.contains(QStringLiteral("--timeout")))
            o.timeoutMs = scanTimeoutMs;
    }
    // command[2] exists because words(3) has already passed for params.
    if (name == u"params get" && o.command[2] == u"-" && o.json)
        fail(QStringLiteral("params get - writes the file to standard output: leave out --json"));

    // Serve returns before the link check, because checkServe refuses --tcp and --serial and the
    // registry gives each unit's line.
    if (name == u"serve") {
        checkServe(o, given);
        return o;
    }
    // Of the commands, only params show reads nothing but a file, so it is the only one that may
    // run without a link.
    const bool offline = name == u"params show";
    if (!offline && o.link == TLinkKind::none)
        fail(QStringLiteral("give the link: --tcp HOST[:PORT] or --serial PORT"));
    return o;
}

// The timeout serves as both the connect and the reply time-out. Any link other than tcp, none
// included, is described as serial.
TLinkDescription TCtlOptions::linkDescription() const
{
    TLinkDescription d;
    d.transport = link == TLinkKind::tcp ? TLinkDescription::TTransport::tcp : TLinkDescription::TTransport::serial;
    d.host = host;
    d.port = tcpPort;
    d.connectTimeoutMs = timeoutMs;
    d.serialPort = serialPort;
    d.baud = baud;
    // Any parity other than 'E' or 'O' maps to psNone, and likewise stop bits other than 2 map to
    // sb1 and data bits other than 7 map to db8.
    d.parity = parity == 'E' ? psEven : parity == 'O' ? psOdd : psNone;
    d.stopBits = stopBits == 2 ? sb2 : sb1;
    d.dataBits = dataBits == 7 ? db7 : db8;
    d.framing = ascii ? tmASCII : tmRTU;
    d.maxRetries = 1;
    d.unit = unit;
    d.replyTimeoutMs = timeoutMs;
    return d;
}

// Any link other than tcp gets the serial list of settings to check.
QString TCtlOptions::linkHint() const
{
    if (link == TLinkKind::tcp)
        return QStringLiteral("the gateway's serial settings, the unit number (--unit) and the wiring behind the "
                              "gateway");
    return QStringLiteral("the baud rate (--baud), parity (--parity), stop bits, the framing (RTU, or --ascii), "
                          "the unit number (--unit) and the wiring");
}

QString TCtlOptions::usage()
{
    const TCtlOptions d; // the defaults, said from the values the parser starts with
    QString keys;
    // Each key adds "code label" followed by two spaces, and the trailing pair is trimmed off.
    for (const TKeySpec& key : TPanelLayout::keys())
        keys += QStringLiteral("%1 %2  ").arg(key.code).arg(QString::fromUtf8(key.label));
    keys = keys.trimmed();
    // Two rows of five legends, to stay within 80 columns.
    const qsizetype middle = keys.indexOf(QStringLiteral("  6 "));
    // QString::arg fills the lowest-numbered placeholder still left, so the call order must follow
    // the numbers, not the order in the text. The two-string arg fills %1 and %2, then tcpPort
    // fills %3, baud %4, parity %5, stopBits %6, unit %7, timeoutMs %8, page %9, dataBits %10,
    // scanTimeoutMs %11, firstUnit %12 and lastUnit %13. That holds even though %10 appears in the
    // text before %7.
    return QStringLiteral(
               "r47ctl: an R47 Series controller from a terminal\n"
               "\n"
               "usage: r47ctl (--tcp HOST[:PORT] | --serial PORT [--baud N] [--parity N|E|O] [--stop-bits 1|2]\n"
               "              [--data-bits 7|8] [--ascii]) [--unit N] [--timeout MS] [--password-file FILE]\n"
               "              COMMAND [OPTIONS]\n"
               "\n"
               "commands:\n"
               "  status [--json] [--page N]      model, state, mode, LEDs, measurements, next maintenance, display lines\n"
               "  watch [--max-failures N]        the front panel in the terminal: the 2 x 20 display, the ten LEDs, the\n"
               "                                  title state; arrow keys page; a digit key sends the panel key of that\n"
               "                                  number after a y/N question; q or Ctrl+C ends. The panel keys:\n"
               "                                    %1\n"
               "                                    %2\n"
               "  params get FILE.par [--json]    read the parameter block and save it as a .par file (- for standard\n"
               "                                  output)\n"
               "  params show FILE.par [--json]   list a file's parameters offline: caption, register, value, range\n"
               "  params diff FILE.par            the controller against the file, parameter by parameter\n"
               "  params set FILE.par [--dry-run] [--yes]\n"
               "                                  show the differences, refuse what the access level forbids or what lies\n"
               "                                  out of range, ask on the terminal, write the 65 words at 20201, read\n"
               "                                  back and verify\n"
               "  clock sync                      set the controller's clock to this computer's\n"
               "  maintenance mark                mark the next preventive maintenance\n"
               "  monitor [--count N] [--log FILE] [--max-failures N]\n"
               "                                  poll like the window and print every frame: time, direction, hex,\n"
               "                                  meaning; a poll without a valid reply is a line marked --\n"
               "  scan [--from N] [--to N] [--all-settings] [--json]\n"
               "                                  which units answer on the line: ask addresses 1 to 247 (or --from to\n"
               "                                  --to) with a short time-out (%11 ms unless --timeout); list unit,\n"
               "                                  model, series number and line settings; Ctrl+C lists what was found\n"
               "  serve --fleet FILE [--mqtt URL] [--metrics [HOST:]PORT]\n"
               "                                  the fleet gateway, in the foreground: every unit of the registry FILE\n"
               "                                  to an MQTT broker and/or a Prometheus endpoint; SIGHUP reads FILE\n"
               "                                  again, SIGTERM publishes offline and ends; no --tcp or --serial\n"
               "\n"
               "options (also as --option=value; -- ends the options):\n"
               "  --tcp HOST[:PORT]     a Modbus RTU over TCP gateway (port %3 unless given); an IPv6\n"
               "                        address in brackets: [::1] or [::1]:PORT\n"
               "  --serial PORT         a serial port: /dev/ttyUSB0, ttyUSB0, COM1 (= /dev/ttyS0)\n"
               "  --baud N              serial line speed (default %4)\n"
               "  --parity N|E|O        serial parity (default %5)\n"
               "  --stop-bits 1|2       serial stop bits (default %6)\n"
               "  --data-bits 7|8       serial data bits; 7 with --ascii only (default %10)\n"
               "  --ascii               Modbus ASCII framing on the serial line (default RTU)\n"
               "  --unit N              the controller's unit address, 1 to 247 (default %7)\n"
               "  --timeout MS          time-out of the connection and of each reply, 50 to 60000 ms\n"
               "                        (default %8)\n"
               "  --password-file FILE  the passwords: first line communication, second parameters\n"
               "  --json                status, params get, params show, scan: JSON instead of text\n"
               "  --page N              status: the display page shown, 1 to 22 (default %9)\n"
               "  --dry-run             params set: show the changes and write nothing\n"
               "  --yes                 params set: write without asking\n"
               "  --count N             monitor: stop after N polls, answered or not (default: no end)\n"
               "  --log FILE            monitor: append every line to FILE as well\n"
               "  --max-failures N      watch, monitor: end after N polls in a row without a valid reply\n"
               "                        (default: poll on)\n"
               "  --from N              scan: the first unit address tried (default %12)\n"
               "  --to N                scan: the last unit address tried (default %13)\n"
               "  --all-settings        scan, serial: also every usual baud rate, parity and framing\n"
               "  --fleet FILE          serve: the registry of units (R47Geradores.json)\n"
               "  --mqtt URL            serve: mqtt://[USER@]HOST[:PORT] or mqtts://... (ports 1883, 8883)\n"
               "  --mqtt-ca FILE        serve: the authority an mqtts:// broker is checked against\n"
               "                        (default: the system's)\n"
               "  --mqtt-password-file FILE\n"
               "                        serve: the broker password, first line (else R47_MQTT_PASSWORD)\n"
               "  --mqtt-prefix TEXT    serve: the topics' first levels (default r47)\n"
               "  --ha-discovery        serve: Home Assistant discovery messages for each unit\n"
               "  --allow-keys          serve: press a panel key on <prefix>/<unit>/key/set, for units with\n"
               "                        \"keys\": true and a broker user only\n"
               "  --metrics [HOST:]PORT serve: Prometheus metrics at /metrics (host 127.0.0.1 unless given)\n"
               "  --help, --version\n"
               "Options that do not apply to the command or the link are refused.\n"
               "\n"
               "Passwords are read from --password-file: its first line is the communication password, its\n"
               "second the parameter password (\"trovamp\" for read-only access); an empty line stands for none.\n"
               "The file may be a pipe (/dev/stdin, <(command)), which has 60 s to bring its lines; a file that\n"
               "other users can read is warned of. Without the file, R47_COMM_PASSWORD and R47_PARAM_PASSWORD\n"
               "give them (for services); else they are asked on the terminal without echo. Never on the\n"
               "command line.\n"
               "\n"
               "exit codes: 0 done; 1 params diff found differences; 2 wrong command line; 3 file not readable or\n"
               "writable; 4 no such serial port; 5 permission denied on the port; 6 TCP connection failed;\n"
               "7 no reply; 8 reply from another unit; 9 own request echoed; 10 ASCII/RTU framing mismatch;\n"
               "11 exception reply; 12 invalid reply; 13 password refused or missing; 14 change refused (access level\n"
               "or range); 15 read-back differs from what was written; 16 link lost; 17 another failure;\n"
               "18 the output could not be written (a full disk; a reader that went away ends it at once);\n"
               "19 the question before a write was not answered yes; watch ended by a signal: 128 + its number\n"
               "(130 Ctrl+C, 143 SIGTERM, 129 SIGHUP).\n")
        .arg(keys.left(middle), keys.mid(middle + 2))
        .arg(d.tcpPort)
        .arg(d.baud)
        .arg(QChar::fromLatin1(d.parity))
        .arg(d.stopBits)
        .arg(d.unit)
        .arg(d.timeoutMs)
        .arg(d.page)
        .arg(d.dataBits)
        .arg(scanTimeoutMs)
        .arg(d.firstUnit)
        .arg(d.lastUnit);
}
