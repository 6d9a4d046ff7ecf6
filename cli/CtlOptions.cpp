#include "cli/CtlOptions.h"

#include "cli/CtlError.h"

namespace {
[[noreturn]] void fail(const QString& text)
{
    throw TCtlError(TExitCode::usage, text.toStdString() + "\n(r47ctl --help lists the commands)");
}

QString valueOf(const QStringList& args, int& i)
{
    if (i + 1 >= args.size())
        fail(QStringLiteral("%1 needs a value").arg(args[i]));
    return args[++i];
}

int number(const QString& option, const QString& text, int low, int high)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high)
        fail(QStringLiteral("%1: %2 is not a number from %3 to %4").arg(option, text).arg(low).arg(high));
    return n;
}
} // namespace

TCtlOptions TCtlOptions::parse(const QStringList& args)
{
    TCtlOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--help" || a == u"-h") {
            o.help = true;
        } else if (a == u"--version") {
            o.version = true;
        } else if (a == u"--tcp") {
            const QString v = valueOf(args, i);
            o.link = TLinkKind::tcp;
            const int colon = v.lastIndexOf(u':');
            o.host = colon < 0 ? v : v.left(colon);
            if (colon >= 0)
                o.tcpPort = static_cast<quint16>(number(a, v.mid(colon + 1), 1, 65535));
            if (o.host.isEmpty())
                fail(QStringLiteral("--tcp needs a host"));
        } else if (a == u"--serial") {
            o.link = TLinkKind::serial;
            o.serialPort = valueOf(args, i);
            if (o.serialPort.trimmed().isEmpty())
                fail(QStringLiteral("--serial needs a port: a device such as /dev/ttyUSB0, ttyUSB0 or COM1"));
        } else if (a == u"--baud") {
            o.baud = static_cast<std::uint32_t>(number(a, valueOf(args, i), 50, 4000000));
        } else if (a == u"--parity") {
            const QString v = valueOf(args, i).toUpper();
            if (v != u"N" && v != u"E" && v != u"O")
                fail(QStringLiteral("--parity takes N, E or O"));
            o.parity = v[0].toLatin1();
        } else if (a == u"--stop-bits") {
            o.stopBits = number(a, valueOf(args, i), 1, 2);
        } else if (a == u"--ascii") {
            o.ascii = true;
        } else if (a == u"--unit") {
            o.unit = static_cast<std::uint8_t>(number(a, valueOf(args, i), 1, 247));
        } else if (a == u"--timeout") {
            o.timeoutMs = number(a, valueOf(args, i), 50, 60000);
        } else if (a == u"--password-file") {
            o.passwordFile = valueOf(args, i);
        } else if (a == u"--password" || a.startsWith(QStringLiteral("--password="))) {
            fail(QStringLiteral("passwords are never taken from the command line, where other users can see them; "
                                "give --password-file FILE or answer the prompt"));
        } else if (a == u"--json") {
            o.json = true;
        } else if (a == u"--dry-run") {
            o.dryRun = true;
        } else if (a == u"--yes") {
            o.yes = true;
        } else if (a == u"--page") {
            o.page = number(a, valueOf(args, i), 1, 22);
        } else if (a == u"--count") {
            o.count = number(a, valueOf(args, i), 1, 1000000000);
        } else if (a == u"--max-failures") {
            o.maxFailures = number(a, valueOf(args, i), 1, 1000000000);
        } else if (a == u"--log") {
            o.logFile = valueOf(args, i);
        } else if (a.startsWith(u'-') && a.size() > 1) {
            fail(QStringLiteral("unknown option %1").arg(a));
        } else {
            o.command << a;
        }
    }
    if (o.help || o.version)
        return o;
    if (o.command.isEmpty())
        fail(QStringLiteral("no command given"));
    static const QStringList known = {QStringLiteral("status"), QStringLiteral("params"), QStringLiteral("clock"),
                                      QStringLiteral("maintenance"), QStringLiteral("monitor"),
                                      QStringLiteral("watch")};
    if (!known.contains(o.command[0]))
        fail(QStringLiteral("unknown command %1").arg(o.command[0]));
    const QString& c = o.command[0];
    const auto words = [&](int n) {
        if (o.command.size() != n)
            fail(QStringLiteral("%1 takes %2 words").arg(o.command.join(u' ')).arg(n));
    };
    if (c == u"status" || c == u"monitor" || c == u"watch") {
        words(1);
    } else if (c == u"params") {
        static const QStringList sub = {QStringLiteral("get"), QStringLiteral("show"), QStringLiteral("diff"),
                                        QStringLiteral("set")};
        if (o.command.size() < 2 || !sub.contains(o.command[1]))
            fail(QStringLiteral("params needs one of get, show, diff, set"));
        words(3);
    } else if (c == u"clock") {
        if (o.command.value(1) != u"sync")
            fail(QStringLiteral("clock needs sync"));
        words(2);
    } else if (c == u"maintenance") {
        if (o.command.value(1) != u"mark")
            fail(QStringLiteral("maintenance needs mark"));
        words(2);
    }
    const bool offline = c == u"params" && o.command[1] == u"show";
    if (!offline && o.link == TLinkKind::none)
        fail(QStringLiteral("give the link: --tcp HOST[:PORT] or --serial PORT"));
    return o;
}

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
    return QStringLiteral(
        "r47ctl: an R47 Series controller from a terminal\n"
        "\n"
        "usage: r47ctl (--tcp HOST[:PORT] | --serial PORT [--baud N] [--parity N|E|O] [--stop-bits 1|2] [--ascii])\n"
        "              [--unit N] [--timeout MS] [--password-file FILE] COMMAND\n"
        "\n"
        "commands:\n"
        "  status [--json] [--page N]      model, state, mode, LEDs, measurements, next maintenance, display lines\n"
        "  watch                           the front panel in the terminal: the 2 x 20 display, the ten LEDs, the\n"
        "                                  title state; arrow keys page; digit keys send a panel key after a y/N\n"
        "                                  confirmation; q or Ctrl+C ends\n"
        "  params get FILE.par [--json]    read the parameter block and save it as a .par file\n"
        "  params show FILE.par [--json]   list a file's parameters offline: caption, register, value, range\n"
        "  params diff FILE.par            the controller against the file, parameter by parameter\n"
        "  params set FILE.par [--dry-run] [--yes]\n"
        "                                  show the differences, refuse what the access level forbids or what lies\n"
        "                                  out of range, write the 65 words at 20201, read back and verify\n"
        "  clock sync                      set the controller's clock to this computer's\n"
        "  maintenance mark                mark the next preventive maintenance\n"
        "  monitor [--count N] [--log FILE]\n"
        "                                  poll like the window and print every frame: time, direction, hex, meaning\n"
        "\n"
        "The TCP port is 5905 unless given. Passwords are asked on the terminal without echo, or read from\n"
        "--password-file: its first line is the communication password, its second the parameter password\n"
        "(\"trovamp\" for read-only access); an empty line stands for none. The file may be a pipe\n"
        "(/dev/stdin, <(command)), which has 60 s to bring its lines.\n"
        "\n"
        "exit codes: 0 done; 1 params diff found differences; 2 wrong command line; 3 file not readable or\n"
        "writable; 4 no such serial port; 5 permission denied on the port; 6 TCP connection failed;\n"
        "7 no reply; 8 reply from another unit; 9 own request echoed; 10 ASCII/RTU framing mismatch;\n"
        "11 exception reply; 12 invalid reply; 13 password refused or missing; 14 change refused (access level\n"
        "or range); 15 read-back differs from what was written; 16 link lost; 17 another failure;\n"
        "18 the output could not be written (a full disk; a reader that went away ends it at once);\n"
        "19 the question before a write was not answered yes; watch ended by a signal: 128 + its number\n"
        "(130 Ctrl+C, 143 SIGTERM, 129 SIGHUP).\n");
}
