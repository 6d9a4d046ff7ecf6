// r47ctl: an R47 Series controller from a terminal, on the same link, master,
// decode and parameter code as the window, and no widgets.
#include "cli/CtlCommands.h"
#include "cli/CtlError.h"
#include "cli/CtlOptions.h"
#include "modbus/ModbusError.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("r47ctl"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Errors raised inside the master's handlers go to standard error.
    setModbusExceptionDisplay([&err](const QString& message) { err << "r47ctl: " << message << '\n' << Qt::flush; });
    try {
        const TCtlOptions options = TCtlOptions::parse(app.arguments());
        if (options.help) {
            out << TCtlOptions::usage();
            return 0;
        }
        if (options.version) {
            out << "r47ctl " << R47_VERSION << '\n';
            return 0;
        }
        TCtlCommands commands(options, out, err);
        const TExitCode code = commands.run();
        out.flush();
        return static_cast<int>(code);
    } catch (const TCtlError& e) {
        out.flush();
        err << "r47ctl: " << QString::fromStdString(e.what()) << '\n';
        return static_cast<int>(e.code());
    } catch (const std::exception& e) {
        out.flush();
        err << "r47ctl: " << QString::fromLocal8Bit(e.what()) << '\n';
        return static_cast<int>(TExitCode::internal);
    }
}
