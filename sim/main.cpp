// r47sim: simulated R47 controllers as a program of their own, for people
// and peer tools: one unit, or several on one line (one pseudo-terminal or one
// TCP port, as a multi-drop bus behind a gateway), or many TCP ports at once
// for load tests. Runs until killed.
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"
#include "sim/SimTcpServer.h"
#include "sim/SimUnitSetup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Prints the message after the program name on stderr and returns 2, so `return fail(...)` ends
// main with exit status 2.
int fail(const QString& message)
{
    std::fprintf(stderr, "r47sim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("r47sim");

    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated R47 generator-set controllers (Modbus server).");
    parser.addHelpOption();
    const QCommandLineOption tcp("tcp", "Serve raw Modbus RTU frames over TCP on PORT (0: any free port).", "PORT");
    const QCommandLineOption tcpCount("tcp-count",
        "With --tcp: serve N TCP ports from PORT on (PORT, PORT+1...; with PORT 0 any free ports), "
        "each a line of its own with its own controllers, for load tests (default 1).", "N", "1");
    // Loopback unless asked: a simulated controller anyone on the network could
    // drive is not something to offer without being told to.
    const QCommandLineOption host("host",
        "Listen on this address (default 127.0.0.1; 0.0.0.0 for every address).", "ADDRESS", "127.0.0.1");
    const QCommandLineOption model("model", "Model code: 2 (R47 Pmo, default) or 4 (R47 Solvane).", "CODE", "2");
    const QCommandLineOption unit("unit", "Modbus unit address, 1..247 (default 1).", "ADDRESS", "1");
    const QCommandLineOption units("units",
        "Several units on the line, by address (e.g. 1,2,7), each with the other options' settings; "
        "requests to other addresses meet silence.", "ADDRESS[,ADDRESS...]");
    const QCommandLineOption unitFile("unit-file",
        "The units on the line, each with its own model, passwords, scenario and faults, from a JSON file "
        "(see the manual).", "FILE");
    const QCommandLineOption commPassword("comm-password", "Communication password.", "TEXT");
    const QCommandLineOption paramPassword("param-password",
        "Parameter password; give it up to three times: full access, restricted access, master.", "TEXT");
    const QCommandLineOption mainsCycle("mains-failure-cycle",
        "Let the mains fail for 90 s in every 180 s, so the set starts and stops by itself.");
    const QCommandLineOption pty("pty", "Serve Modbus RTU on a new pseudo-terminal and print its device path.");
    const QCommandLineOption ascii("ascii", "With --pty: Modbus ASCII instead of RTU.");
    const QCommandLineOption baud("baud",
        "With --pty: the units' own line speed; a client at another speed or parity gets no answer "
        "(default: whatever the client sets).", "N");
    const QCommandLineOption parity("parity", "With --baud: the units' own parity, N, E or O (default N).", "N|E|O",
        "N");
    const QCommandLineOption lineEcho("line-echo",
        "With --pty: every request comes back at once, as from an adapter that hears its own transmissions.");
    const QCommandLineOption protect("protect",
        "Set the protection bit on these parameter registers (32201..32280), comma-separated; "
        "a restricted-access password then cannot change them.", "REGISTER[,REGISTER...]");
    parser.addOptions({tcp, tcpCount, host, model, unit, units, unitFile, commPassword, paramPassword, mainsCycle,
                       pty, ascii, baud, parity, lineEcho, protect});
    parser.process(app);

    // At least one transport is needed. When both are given, the pseudo-terminal serves the first
    // line.
    if (!parser.isSet(tcp) && !parser.isSet(pty))
        return fail("nothing to serve: give --tcp PORT or --pty (see --help)");

    bool ok = false;
    // toUInt refuses anything but a plain unsigned number, and the next check also refuses ports
    // above 65535. Without --tcp, port is 0.
    const uint port = parser.isSet(tcp) ? parser.value(tcp).toUInt(&ok) : 0;
    if (parser.isSet(tcp) && (!ok || port > 65535))
        return fail("bad TCP port: " + parser.value(tcp));
    // --tcp-count always has a value, its default 1, so this range check runs even without --tcp.
    const uint portCount = parser.value(tcpCount).toUInt(&ok);
    if (!ok || portCount < 1 || portCount > 1000)
        return fail("--tcp-count must be 1..1000");
    // isSet is true only when the option was given on the command line, not for its default.
    if (parser.isSet(tcpCount) && !parser.isSet(tcp))
        return fail("--tcp-count needs --tcp");
    // With a fixed start port the whole run must fit: 65530 with --tcp-count 10 would need 65539
    // and fails. With port 0 every server takes any free port.
    if (port != 0 && port + portCount - 1 > 65535)
        return fail("--tcp-count runs past port 65535");
    const QHostAddress address(parser.value(host));
    // A text that is not an IP address gives a null QHostAddress.
    if (address.isNull())
        return fail("bad listen address: " + parser.value(host));
    if (parser.isSet(unitFile)) {
        // With a unit file, each per-unit option is refused rather than silently ignored.
        for (const QCommandLineOption* perUnit : {&unit, &units, &model, &commPassword, &paramPassword, &mainsCycle,
                                                  &protect}) {
            if (parser.isSet(*perUnit))
                return fail("--unit-file sets the units itself: leave out --" + perUnit->names().constFirst());
        }
    }
    if (parser.isSet(units) && parser.isSet(unit))
        return fail("give --unit or --units, not both");
    // --baud and --line-echo only mean something to the pseudo-terminal server.
    for (const QCommandLineOption* ptyOnly : {&baud, &lineEcho}) {
        if (parser.isSet(*ptyOnly) && !parser.isSet(pty))
            return fail("--" + ptyOnly->names().constFirst() + " needs --pty");
    }
    if (parser.isSet(parity) && !parser.isSet(baud))
        return fail("--parity needs --baud");
    TSimPtyServer::TPortSettings portSettings;
    if (parser.isSet(baud)) {
        portSettings.baud = parser.value(baud).toUInt(&ok);
        if (!ok || portSettings.baud < 50 || portSettings.baud > 4000000)
            return fail("--baud must be 50..4000000, not " + parser.value(baud));
        const QString parityText = parser.value(parity).toUpper();
        if (parityText != u"N" && parityText != u"E" && parityText != u"O")
            return fail("--parity takes N, E or O, not " + parser.value(parity));
        // Only the first letter is kept, upper-cased, so "e" becomes 'E'.
        portSettings.parity = parityText[0].toLatin1();
    }

    std::vector<TSimUnitSetup> setups;
    if (parser.isSet(unitFile)) {
        QFile file(parser.value(unitFile));
        if (!file.open(QIODevice::ReadOnly))
            return fail("cannot read " + file.fileName() + ": " + file.errorString());
        QString error;
        // At most 1 << 20 bytes (1 MiB) of the file are read and parsed.
        const auto parsed = TSimUnitSetup::parseFile(file.read(1 << 20), error);
        if (!parsed)
            return fail(file.fileName() + ": " + error);
        setups = *parsed;
    } else {
        TSimUnitSetup common;
        const uint modelCode = parser.value(model).toUInt(&ok);
        if (!ok || (modelCode != 2 && modelCode != 4))
            return fail("model must be 2 or 4");
        common.modelCode = static_cast<std::uint16_t>(modelCode);
        common.parameterPasswords = parser.values(paramPassword);
        if (common.parameterPasswords.size() > 3)
            return fail("at most three parameter passwords");
        common.communicationPassword = parser.value(commPassword);
        common.mainsFailureCycle = parser.isSet(mainsCycle);
        // Repeated --protect values are joined and split on commas, so "--protect 32201,32202
        // --protect 32210" gives three registers. Empty items are skipped.
        for (const QString& text : parser.values(protect).join(u',').split(u',', Qt::SkipEmptyParts)) {
            const uint reg = text.trimmed().toUInt(&ok);
            if (!ok || reg < 32201 || reg > 32280)
                return fail("--protect takes parameter registers 32201..32280, not " + text);
            common.protectedRegisters.push_back(static_cast<std::uint16_t>(reg));
        }
        // --unit defaults to 1, so with neither option the line holds unit 1 alone.
        const QString addressList = parser.isSet(units) ? parser.value(units) : parser.value(unit);
        // Empty items are not skipped here, so "1,,2" fails because the empty text does not
        // convert.
        for (const QString& text : addressList.split(u',')) {
            const uint unitAddress = text.trimmed().toUInt(&ok);
            if (!ok || unitAddress < 1 || unitAddress > 247)
                return fail("unit address must be 1..247, not " + text);
            for (const TSimUnitSetup& earlier : setups) {
                if (earlier.address == unitAddress)
                    return fail("unit address " + text + " is given twice");
            }
            // Each address gets its own copy of the shared settings.
            TSimUnitSetup setup = common;
            setup.address = static_cast<std::uint8_t>(unitAddress);
            setups.push_back(setup);
        }
    }

    // One line per TCP port (each with controllers of its own), and the
    // pseudo-terminal on the first line.
    const QDateTime now = QDateTime::currentDateTime();
    // Without --tcp there is a single line, for the pseudo-terminal.
    const uint lineCount = parser.isSet(tcp) ? portCount : 1;
    std::vector<std::unique_ptr<TSimLine>> lines;
    for (uint i = 0; i < lineCount; ++i) {
        auto line = std::make_unique<TSimLine>();
        // Every line builds its own controllers from the same setups, so one port's state never
        // shows on another.
        for (const TSimUnitSetup& setup : setups) {
            TSimController* controller = line->addUnit(setup.address);
            setup.applyTo(*controller);
            // All clocks start from the one moment taken before the loop, so every unit on every
            // line begins with the same time.
            controller->setClock(now);
        }
        lines.push_back(std::move(line));
    }
    // Rebuilt on each call, so each listening line can print it.
    const auto describe = [&] {
        QStringList parts;
        for (const TSimUnitSetup& setup : setups)
            parts << QString("model %1, unit address %2").arg(setup.modelCode).arg(setup.address);
        return parts.join("; ");
    };

    std::vector<std::unique_ptr<TSimTcpServer>> servers;
    if (parser.isSet(tcp)) {
        for (uint i = 0; i < lineCount; ++i) {
            auto server = std::make_unique<TSimTcpServer>(*lines[i]);
            // With port 0 each server asks for any free port; otherwise server i takes port + i.
            const quint16 wanted = port == 0 ? 0 : static_cast<quint16>(port + i);
            if (!server->listen(address, wanted))
                return fail("cannot listen on TCP port " + QString::number(wanted) + ": " + server->errorString());
            // One real-time driver per line is enough.
            std::printf("r47sim: %s, listening on TCP %s port %u\n", qPrintable(describe()),
                        qPrintable(address.toString()), server->serverPort());
            servers.push_back(std::move(server));
        }
    }
    // Built in every run on the first line, which always exists since there is at least one line,
    // but opened only with --pty.
    TSimPtyServer ptyServer(*lines.front());
    if (parser.isSet(pty)) {
        ptyServer.setPortSettings(portSettings);
        ptyServer.setLineEcho(parser.isSet(lineEcho));
        if (!ptyServer.open(parser.isSet(ascii)))
            return fail("cannot create a pseudo-terminal: " + ptyServer.errorString());
        // A second real-time driver would count nothing twice, but one is enough.
        if (!servers.empty())
            ptyServer.clock().stop();
        // A zero baud prints no speed or parity.
        const QString at = portSettings.baud == 0 ? QString()
            : QString(" at %1 baud, parity %2").arg(portSettings.baud).arg(QChar(portSettings.parity));
        std::printf("r47sim: %s, Modbus %s%s on %s\n", qPrintable(describe()), parser.isSet(ascii) ? "ASCII" : "RTU",
                    qPrintable(at), qPrintable(ptyServer.slavePath()));
    }
    // Flushed so the printed ports and device path are written out before the event loop starts,
    // even when stdout is a pipe.
    std::fflush(stdout);
    // The event loop runs until the process is killed; main returns only if the loop exits.
    return QCoreApplication::exec();
}
