#include "app/CommandLine.h"
#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "modbus/ModbusError.h"
#include "sim/SimController.h"
#include "sim/SimTcpServer.h"

#include <QDateTime>
#include <QHostAddress>
#include <QScreen>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    TGuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("R47 Series Remote"));
    QApplication::setApplicationVersion(QStringLiteral(R47_VERSION));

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

    TLinkOptions options = cmd.options;
    // The simulated controller lives as long as the window, on the same thread.
    std::unique_ptr<TSimController> controller;
    std::unique_ptr<TSimTcpServer> server;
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
    }

    TForm1 window(options);
    if (QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
