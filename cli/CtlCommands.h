#pragma once
// The commands of r47ctl, each a short sequence of requests on one session:
// the steps the window takes for the same job (the communication password on
// the status block, the parameter password before the page, the write-back of
// the 65 words at 20201), then what the window cannot do: verify by reading back.
#include "cli/CtlOptions.h"
#include "cli/CtlError.h"
#include "cli/PasswordSource.h"
#include "params/ParameterDecode.h"

#include <QTextStream>

#include <array>
#include <cstdint>
#include <vector>

class TCtlSession;
class TPollFailures;

class TCtlCommands {
public:
    TCtlCommands(const TCtlOptions& options, QTextStream& out, QTextStream& err);

    // Runs the command of the options; throws TCtlError.
    TExitCode run();

private:
    TExitCode status(TCtlSession& session);
    TExitCode paramsGet(TCtlSession& session);
    TExitCode paramsShow();
    TExitCode paramsDiff(TCtlSession& session);
    TExitCode paramsSet(TCtlSession& session);
    TExitCode clockSync(TCtlSession& session);
    TExitCode maintenanceMark(TCtlSession& session);
    TExitCode monitor(TCtlSession& session);

    // Reads the status block and passes the communication password check.
    std::vector<std::uint16_t> connect(TCtlSession& session);
    // connect() for the commands that poll on: a missed reply is said on
    // standard error and the status block asked again a second later.
    std::vector<std::uint16_t> connectPolling(TCtlSession& session, TPollFailures& failures);
    // The communication password check on a status block (32501..32513) read; throws when refused.
    void acceptPassword(const std::vector<std::uint16_t>& status);
    TParameterDecode::TCopy readParameters(TCtlSession& session);
    TParameterDecode::TCopy loadFile(const QString& path);
    // The parameter password asked when the controller's parameters are protected.
    TDecodeInput parameterAccess(const std::vector<std::uint16_t>& status);
    bool confirm(const QString& question);

    const TCtlOptions& options;
    QTextStream& out;
    QTextStream& err;
    // One for the whole command: the file is read once for both passwords.
    TPasswordSource passwords;
};
