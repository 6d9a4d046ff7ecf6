// r47sim: the simulated R47 controller as a program of its own, for people
// and peer tools. Runs until killed.
#include "sim/SimController.h"
#include "sim/SimPtyServer.h"
#include "sim/SimTcpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <cstdio>

namespace {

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
    parser.setApplicationDescription("Simulated R47 generator-set controller (Modbus server).");
    parser.addHelpOption();
    const QCommandLineOption tcp("tcp", "Serve raw Modbus RTU frames over TCP on PORT (0: any free port).", "PORT");
    // Loopback unless asked: a simulated controller anyone on the network could
    // drive is not something to offer without being told to.
    const QCommandLineOption host("host",
        "Listen on this address (default 127.0.0.1; 0.0.0.0 for every address).", "ADDRESS", "127.0.0.1");
    const QCommandLineOption model("model", "Model code: 2 (R47 Pmo, default) or 4 (R47 Solvane).", "CODE", "2");
    const QCommandLineOption unit("unit", "Modbus unit address, 1..247 (default 1).", "ADDRESS", "1");
    const QCommandLineOption commPassword("comm-password", "Communication password.", "TEXT");
    const QCommandLineOption paramPassword("param-password",
        "Parameter password; give it up to three times: full access, restricted access, master.", "TEXT");
    const QCommandLineOption mainsCycle("mains-failure-cycle",
        "Let the mains fail for 90 s in every 180 s, so the set starts and stops by itself.");
    const QCommandLineOption pty("pty", "Serve Modbus RTU on a new pseudo-terminal and print its device path.");
    const QCommandLineOption ascii("ascii", "With --pty: Modbus ASCII instead of RTU.");
    const QCommandLineOption protect("protect",
        "Set the protection bit on these parameter registers (32201..32280), comma-separated; "
        "a restricted-access password then cannot change them.", "REGISTER[,REGISTER...]");
    parser.addOptions({tcp, host, model, unit, commPassword, paramPassword, mainsCycle, pty, ascii, protect});
    parser.process(app);

    if (!parser.isSet(tcp) && !parser.isSet(pty))
        return fail("nothing to serve: give --tcp PORT or --pty (see --help)");

    bool ok = false;
    const uint port = parser.isSet(tcp) ? parser.value(tcp).toUInt(&ok) : 0;
    if (parser.isSet(tcp) && (!ok || port > 65535))
        return fail("bad TCP port: " + parser.value(tcp));
    const QHostAddress address(parser.value(host));
    if (address.isNull())
        return fail("bad listen address: " + parser.value(host));
    const uint modelCode = parser.value(model).toUInt(&ok);
    if (!ok || (modelCode != 2 && modelCode != 4))
        return fail("model must be 2 or 4");
    const uint unitAddress = parser.value(unit).toUInt(&ok);
    if (!ok || unitAddress < 1 || unitAddress > 247)
        return fail("unit address must be 1..247");
    const QStringList parameterTexts = parser.values(paramPassword);
    if (parameterTexts.size() > 3)
        return fail("at most three parameter passwords");

    TSimController controller;
    controller.setServerAddress(static_cast<std::uint8_t>(unitAddress));
    controller.setModelCode(static_cast<std::uint16_t>(modelCode));
    controller.setModelNumber(modelCode >= 3 ? 150 : 712);
    controller.setCommunicationPassword(parser.value(commPassword));
    controller.setParameterPasswords(parameterTexts.value(0), parameterTexts.value(1), parameterTexts.value(2));
    controller.setMainsFailureCycle(parser.isSet(mainsCycle));
    for (const QString& text : parser.values(protect).join(u',').split(u',', Qt::SkipEmptyParts)) {
        const uint reg = text.trimmed().toUInt(&ok);
        if (!ok || reg > 0xFFFF || !controller.protect(static_cast<std::uint16_t>(reg)))
            return fail("--protect takes parameter registers 32201..32280, not " + text);
    }
    controller.setClock(QDateTime::currentDateTime());

    TSimTcpServer server(controller);
    if (parser.isSet(tcp)) {
        if (!server.listen(address, static_cast<quint16>(port)))
            return fail("cannot listen on TCP port " + parser.value(tcp) + ": " + server.errorString());
        std::printf("r47sim: model %u, unit address %u, listening on TCP %s port %u\n", modelCode, unitAddress,
                    qPrintable(address.toString()), server.serverPort());
    }
    TSimPtyServer ptyServer(controller);
    if (parser.isSet(pty)) {
        if (!ptyServer.open(parser.isSet(ascii)))
            return fail("cannot create a pseudo-terminal: " + ptyServer.errorString());
        // A second real-time driver would count nothing twice, but one is enough.
        if (server.isListening())
            ptyServer.clock().stop();
        std::printf("r47sim: model %u, unit address %u, Modbus %s on %s\n", modelCode, unitAddress,
                    parser.isSet(ascii) ? "ASCII" : "RTU", qPrintable(ptyServer.slavePath()));
    }
    std::fflush(stdout);
    return QCoreApplication::exec();
}
