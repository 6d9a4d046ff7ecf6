#include "config/CommandLine.h"
#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "app/Translations.h"
#include "files/InputFile.h"
#include "modbus/ModbusError.h"
#include "fleet/UnitRegistry.h"
#include "sim/SimController.h"
#include "sim/SimDemoFleet.h"
#include "sim/SimTcpServer.h"

#include <QDateTime>
#include <QHostAddress>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* const seeHelp = "see r47remote --help";

// Qt's window platform cannot start without a display and then aborts the
// program with a page of advice; a missing display is told in one line instead.
bool displayNamed(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0)
            return true; // a platform chosen on the command line (offscreen, vnc...)
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// While the application object starts, the platform's messages are held back:
// if it fails, only the one line below is shown; if it starts, they follow.
QStringList& heldMessages()
{
    static QStringList messages;
    return messages;
}

void startupMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        // The platform's first complaint says what went wrong ("could not
        // connect to display :0"); the fatal message only that it did.
        const QString why = heldMessages().isEmpty() ? message : heldMessages().constFirst();
        const QString first = why.section(u'\n', 0, 0).trimmed();
        std::fprintf(stderr, "r47remote: the window cannot be shown (%s); %s\n", qPrintable(first), seeHelp);
        std::_Exit(1);
    }
    heldMessages().append(message);
}

// A recording that cannot be opened (missing, unreadable, a pipe, a device)
// leaves the window nothing to show: said in one line, with the exit code
// r47ctl gives a file it cannot read. Opening never waits, whatever the path names.
constexpr int unreadableFileExit = 3;

// The demonstration fleet as a registry file the window reads like any other.
bool writeDemoRegistry(const TSimDemoFleet& fleet, quint16 ownPort, const QString& path)
{
    std::vector<TRegistryUnit> units;
    for (const TSimDemoFleet::TMember& member : fleet.members(ownPort)) {
        TRegistryUnit unit;
        unit.name = member.name;
        unit.link = QStringLiteral("tcp://127.0.0.1:%1").arg(member.port);
        unit.unit = member.unit;
        units.push_back(std::move(unit));
    }
    TUnitRegistry registry;
    registry.setUnits(std::move(units));
    QString error;
    if (registry.save(path, &error))
        return true;
    std::fprintf(stderr, "r47remote: %s\n", qPrintable(error));
    return false;
}

bool recordingRefused(const TCommandLine& cmd)
{
    if (cmd.options.replayPath.isEmpty())
        return false;
    TInputFile recording(cmd.options.replayPath);
    if (recording.open())
        return false;
    std::fprintf(stderr, "r47remote: cannot replay %s: %s\n", qPrintable(cmd.options.replayPath),
                 qPrintable(recording.failure().englishReason()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // --help and --version need no display, so they are answered before the
    // window system starts. Qt's own options (-platform...) are known only
    // after it has, so anything this first look does not understand waits.
    {
        QStringList raw;
        for (int i = 0; i < argc; ++i)
            raw.append(QString::fromLocal8Bit(argv[i]));
        const TCommandLine early = TCommandLine::parse(raw);
        if (early.error.isEmpty() && early.showHelp) {
            std::fputs(qPrintable(TCommandLine::helpText()), stdout);
            return 0;
        }
        if (early.error.isEmpty() && early.showVersion) {
            std::printf("r47remote %s\n", R47_VERSION);
            return 0;
        }
        if (early.badValue) {
            std::fprintf(stderr, "r47remote: %s\n", qPrintable(early.error));
            return 2;
        }
        if (early.error.isEmpty() && recordingRefused(early))
            return unreadableFileExit;
    }
    if (!displayNamed(argc, argv)) {
        std::fprintf(stderr, "r47remote: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set); %s\n",
                     seeHelp);
        return 1;
    }

    const QtMessageHandler previousHandler = qInstallMessageHandler(startupMessage);
    TGuardedApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    for (const QString& message : heldMessages())
        std::fprintf(stderr, "%s\n", qPrintable(message));
    heldMessages().clear();

    QApplication::setApplicationName(QStringLiteral("R47 Series Remote"));
    QApplication::setApplicationVersion(QStringLiteral(R47_VERSION));
    // Without the system's catalogues Qt's own buttons stay in English; the window still runs.
    if (const QString missing = Translations::install(app); !missing.isEmpty())
        std::fprintf(stderr, "r47remote: %s\n", qPrintable(missing));

    // Errors the serial master reports from its worker reach the same message box.
    setModbusExceptionDisplay([](const QString& message) { ErrorReport::show(message); });

    const TCommandLine cmd = TCommandLine::parse(QApplication::arguments());
    if (!cmd.error.isEmpty()) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(cmd.error), qPrintable(TCommandLine::helpText()));
        return 2;
    }
    if (cmd.showHelp) {
        std::fputs(qPrintable(TCommandLine::helpText()), stdout);
        return 0;
    }
    if (cmd.showVersion) {
        std::printf("r47remote %s\n", R47_VERSION);
        return 0;
    }
    if (recordingRefused(cmd))
        return unreadableFileExit;

    TLinkOptions options = cmd.options;
    // The simulated controller lives as long as the window, on the same thread.
    std::unique_ptr<TSimController> controller;
    std::unique_ptr<TSimTcpServer> server;
    TSimDemoFleet demoFleet;
    QTemporaryDir demoFolder;
    if (cmd.demo) {
        controller = std::make_unique<TSimController>();
        // A lively demonstration: the PC's time, and a mains failure every few
        // minutes that starts the generator set and stops it again.
        controller->setClock(QDateTime::currentDateTime());
        controller->setMainsFailureCycle(true);
        server = std::make_unique<TSimTcpServer>(*controller);
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            std::fprintf(stderr, "r47remote: the simulated controller could not listen on loopback\n");
            return 1;
        }
        options.mode = TLinkMode::Tcp;
        options.tcpHost = QStringLiteral("127.0.0.1");
        options.tcpPort = server->serverPort();
        options.connectAtStart = true;
        // A small simulated fleet for "Geradores / Visão geral", in a registry
        // of its own: the user's registry is not touched.
        QString why;
        if (demoFleet.start(&why) && demoFolder.isValid()) {
            options.fleetPath = demoFolder.filePath(QStringLiteral("R47Geradores.json"));
            if (!writeDemoRegistry(demoFleet, server->serverPort(), options.fleetPath))
                options.fleetPath.clear();
        } else {
            std::fprintf(stderr, "r47remote: the demonstration fleet could not start: %s\n", qPrintable(why));
        }
    }

    TForm1 window(options);
    if (QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
