// r47ctl: an R47 Series controller from a terminal, on the same link, master,
// decode and parameter code as the window, and no widgets.
#include "cli/CtlCommands.h"
#include "cli/CtlError.h"
#include "cli/CtlOptions.h"
#include "cli/StandardOutput.h"
#include "modbus/ModbusError.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    // A parent may have left SIGPIPE ignored or blocked; then a reader that went
    // away (r47ctl monitor | head -1) would only show as failed writes. Its
    // default action ends the command at once, as it ends any filter.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeSignal;
    ::sigemptyset(&pipeSignal);
    ::sigaddset(&pipeSignal, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("r47ctl"));
    TStandardOutput standardOutput(STDOUT_FILENO);
    standardOutput.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    QTextStream out(&standardOutput);
    QTextStream err(stderr);
    // Errors raised inside the master's handlers go to standard error.
    setModbusExceptionDisplay([&err](const QString& message) { err << "r47ctl: " << message << '\n' << Qt::flush; });
    try {
        const TCtlOptions options = TCtlOptions::parse(app.arguments());
        if (options.help) {
            out << TCtlOptions::usage();
            TStandardOutput::flush(out);
            return 0;
        }
        if (options.version) {
            out << "r47ctl " << R47_VERSION << '\n';
            TStandardOutput::flush(out);
            return 0;
        }
        TCtlCommands commands(options, out, err);
        const TExitCode code = commands.run();
        TStandardOutput::flush(out);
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
