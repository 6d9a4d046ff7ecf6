/*
 * Runs one r47ctl command: run() picks it from options.command, serves params show, scan and serve
 * without a controller session, and otherwise opens one TCtlSession that the chosen handler uses.
 * Most handlers first call connect(), which reads the status block and passes the communication
 * password step, and only then read or write registers. Parameter commands add parameterAccess()
 * for the parameter password, and paramsSet plans the change, lists it, asks, writes the block and
 * checks it by reading it back. Every failure leaves as a TCtlError that carries its exit code;
 * results go to out, warnings and poll errors to err.
 */
#include "cli/CtlCommands.h"

#include "cli/CtlScan.h"
#include "cli/CtlServe.h"
#include "cli/GatewayFleet.h"
#include "cli/CtlSession.h"
#include "cli/CtlWatch.h"
#include "cli/FrameMeaning.h"
#include "cli/ParameterPlan.h"
#include "cli/PollFailures.h"
#include "cli/PasswordSource.h"
#include "cli/StandardOutput.h"
#include "cli/StatusReport.h"
#include "cli/TerminalPrompt.h"
#include "link/CommunicationPasswordCheck.h"
#include "link/ControllerRegisters.h"
#include "link/PasswordCodes.h"
#include "link/PollCycle.h"
#include "link/PollEvents.h"
#include "params/ClockBlock.h"
#include "params/ParameterFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace R = ControllerRegisters;

namespace {
// Shared by run(), which refuses before anything is sent, and by confirm(), when asking turns out
// to be impossible after all.
const char* const noTerminalToConfirm =
    "nothing written: params set asks before it writes, and there is no terminal to ask on; "
    "give --yes to write without asking, or --dry-run to see the changes";

// The window's poll cadence: one request a second.
constexpr int pollIntervalMs = 1000;

// A file named in a message by its whole path, so that a relative name given
// in a script's folder can be found from anywhere.
QString fullPath(const QString& path)
{
    // cleanPath removes "." and ".." from the absolute path: "../p.bin" given in /srv/x/s is
    // reported as /srv/x/p.bin.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// "1 parameter", "2 parameters".
QString parameters(int n)
{
    return n == 1 ? QStringLiteral("1 parameter") : QStringLiteral("%1 parameters").arg(n);
}
} // namespace

TCtlCommands::TCtlCommands(const TCtlOptions& options, QTextStream& out, QTextStream& err)
    : options(options), out(out), err(err), passwords(options.passwordFile)
{
    // Each warning is flushed at once rather than left in err's buffer while the command waits on
    // the controller or on a prompt.
    passwords.onWarning = [this](const QString& text) { this->err << "r47ctl: warning: " << text << '\n' << Qt::flush; };
}

TExitCode TCtlCommands::run()
{
    // options.command[1] is indexed without a size check whenever the first word is params, and
    // again below for get, diff and set, so the parsed options must supply a second word there.
    const QString& c = options.command[0];
    if (c == u"params" && options.command[1] == u"show")
        return paramsShow();
    if (c == u"scan") // a line, not one unit: no session
        return TCtlScan(options, out, err).run();
    // The log is constructed before serve and fleet and destroyed after them, and fleet lives
    // until serve.run() returns, so both can use what they were given for the whole run.
    if (c == u"serve") {
        const TGatewayLog log;
        TCtlServe serve(options, log);
        TGatewayFleet fleet(serve, log);
        return serve.run();
    }
    // A question nobody can answer is refused before the controller is asked anything.
    if (c == u"params" && options.command[1] == u"set" && !options.dryRun && !options.yes &&
        !TTerminalPrompt::available())
        throw TCtlError(TExitCode::usage, noTerminalToConfirm);
    // Every command below talks to the controller, so the one session is opened here and handed to
    // the handler.
    TCtlSession session(options);
    session.open();
    if (c == u"status")
        return status(session);
    if (c == u"clock")
        return clockSync(session);
    if (c == u"maintenance")
        return maintenanceMark(session);
    if (c == u"monitor")
        return monitor(session);
    // watch waits until the controller answers its status read; the same failure counter then
    // passes to TCtlWatch, so its counting carries on from the failed tries.
    if (c == u"watch") {
        TPollFailures failures(options.maxFailures);
        const std::vector<std::uint16_t> status = connectPolling(session, failures);
        TCtlWatch watch(session, status, failures, options.unit);
        return watch.run();
    }
    const QString& sub = options.command[1];
    if (sub == u"get")
        return paramsGet(session);
    if (sub == u"diff")
        return paramsDiff(session);
    // Any params subcommand other than show, get and diff ends here as set.
    return paramsSet(session);
}

std::vector<std::uint16_t> TCtlCommands::connect(TCtlSession& session)
{
    // The status block comes first because it carries the access codes that the password step
    // checks.
    const std::vector<std::uint16_t> status = session.read(R::statusFirst, R::statusWithCodeCount);
    acceptPassword(status);
    return status;
}

std::vector<std::uint16_t> TCtlCommands::connectPolling(TCtlSession& session, TPollFailures& failures)
{
    // Loops until a status read and the password step both succeed; a TCtlError is printed and
    // counted, with a line when the watchdog's state changes, while any other exception leaves the
    // loop.
    for (;;) {
        try {
            const std::vector<std::uint16_t> status = connect(session);
            failures.answered();
            return status;
        } catch (const TCtlError& e) {
            const TReplyWatchdog::TChange change = failures.missed(e);
            err << "r47ctl: " << e.what() << '\n';
            if (change != TReplyWatchdog::TChange::none)
                err << "r47ctl: " << TPollFailures::describe(change, options.unit) << '\n';
            err << Qt::flush;
        }
        // The second's wait runs a local event loop instead of sleeping, so queued Qt events are
        // still handled during the pause.
        QEventLoop pause;
        QTimer::singleShot(pollIntervalMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

void TCtlCommands::acceptPassword(const std::vector<std::uint16_t>& status)
{
    // The window's password step, on a link state of our own.
    TLinkState state;
    // Status words are stored from index 1 of statusCopy, so statusCopy[10] to [13], copied as the
    // four access codes, are status[9] to status[12].
    state.linkOpen = true;
    for (std::size_t i = 0; i < status.size(); ++i)
        state.statusCopy[i + 1] = status[i];
    for (int i = 0; i < 4; ++i)
        state.accessCodes[i] = state.statusCopy[10 + i];
    TCommunicationPasswordCheck check(state, options.link == TCtlOptions::TLinkKind::tcp
                                                 ? TCommunicationPasswordCheck::TLink::tcp
                                                 : TCommunicationPasswordCheck::TLink::serial);
    TCommunicationPasswordCheck::TStep step = check.check();
    // The password source is asked only when the check wants a prompt; its text is encoded with
    // testa_senha and handed back to the check.
    if (step.action == TCommunicationPasswordCheck::TAction::showPrompt) {
        const QString text = passwords.password(TPasswordSource::TKind::communication);
        step = check.answered(TPasswordCodes::testa_senha(text));
    }
    // Any final action other than accepted, whether prompted or not, ends the command with the
    // password exit code.
    if (step.action != TCommunicationPasswordCheck::TAction::accepted)
        throw TCtlError(TExitCode::password,
                        (TCommunicationPasswordCheck::wrongPasswordMessage + QStringLiteral(" (communication password)"))
                            .toStdString());
}

TParameterDecode::TCopy TCtlCommands::readParameters(TCtlSession& session)
{
    TParameterDecode::TCopy copy{};
    // The read words fill the copy from its start; since the copy is value-initialised, any entry
    // the read does not reach stays zero.
    const std::vector<std::uint16_t> words = session.read(R::parameterFirst, R::parameterCount);
    std::copy(words.begin(), words.end(), copy.begin());
    return copy;
}

TParameterDecode::TCopy TCtlCommands::loadFile(const QString& path)
{
    // A read failure, an empty file and an incomplete file each end with fileError, naming the
    // file by its full path.
    const TParameterFile::TRead file = TParameterFile::read(path);
    const QString name = fullPath(path);
    if (file.failure)
        throw TCtlError(TExitCode::fileError, QStringLiteral("cannot read the parameter file %1: %2")
                                                  .arg(name, file.failure.englishReason())
                                                  .toStdString());
    switch (file.parsed.content) {
    case TParameterFile::TContent::usable:
        break;
    case TParameterFile::TContent::empty:
        throw TCtlError(TExitCode::fileError, QStringLiteral("the parameter file %1 is empty").arg(name).toStdString());
    case TParameterFile::TContent::incomplete:
        // The message gives the file's byte count next to TParameterFile::savedBytes, so a cut-off
        // download shows how far short it is.
        throw TCtlError(TExitCode::fileError,
                        QStringLiteral("the parameter file %1 is incomplete: it has %2 bytes, and a parameter file has %3")
                            .arg(name)
                            .arg(file.parsed.size)
                            .arg(TParameterFile::savedBytes)
                            .toStdString());
    }
    TParameterDecode::TCopy copy{};
    std::copy(file.parsed.words.begin(), file.parsed.words.end(), copy.begin());
    return copy;
}

// The access input is built from the status words by register offset from statusFirst, word 0
// being the model code; the caller keeps it to plan and check writes.
TDecodeInput TCtlCommands::parameterAccess(const std::vector<std::uint16_t>& status)
{
    TDecodeInput in;
    in.modelCode = status.at(0);
    in.fullCode = status.at(R::parameterCode1 - R::statusFirst);
    in.restrictedCode = status.at(R::parameterCode2 - R::statusFirst);
    in.masterCode = status.at(R::parameterCode3 - R::statusFirst);
    in.enteredCode = 0;
    // With fullCode zero no password is asked for, and enteredCode stays 0.
    if (in.fullCode != 0) {
        const QString text = passwords.password(TPasswordSource::TKind::parameters);
        in.enteredCode = TPasswordCodes::testa_password(text);
        // exibir is run on a zeroed scratch copy only for its access verdict; cancelled and
        // refused stop the command, and the scratch copy is thrown away.
        TParameterDecode::TCopy scratch{};
        const TAccess access = TParameterDecode::exibir(scratch, in).access;
        if (access == TAccess::cancelled)
            throw TCtlError(TExitCode::password, "no parameter password given");
        if (access == TAccess::refused)
            throw TCtlError(TExitCode::password, "the parameter password is not one the controller holds");
    }
    return in;
}

bool TCtlCommands::confirm(const QString& question)
{
    if (options.yes)
        return true;
    // No answer at all, with no terminal to ask on, gives the same usage error as run(); only an
    // answer starting with y or Y is yes, so an empty line declines.
    const std::optional<QString> answer = TTerminalPrompt::ask(question + QStringLiteral(" [y/N] "), true);
    if (!answer)
        throw TCtlError(TExitCode::usage, noTerminalToConfirm);
    return answer->startsWith(u'y') || answer->startsWith(u'Y');
}

TExitCode TCtlCommands::status(TCtlSession& session)
{
    const std::vector<std::uint16_t> statusWords = connect(session);
    // The live block is read only after connect() has passed the password step.
    const std::vector<std::uint16_t> live = session.read(R::liveFirst, R::liveCount);
    const TStatusReport report(live, statusWords, options.page, QDateTime::currentDateTime(), options.unit);
    if (options.json)
        out << QJsonDocument(report.json()).toJson(QJsonDocument::Indented);
    else
        out << report.text();
    return TExitCode::ok;
}

TExitCode TCtlCommands::paramsGet(TCtlSession& session)
{
    const std::vector<std::uint16_t> statusWords = connect(session);
    parameterAccess(statusWords);
    const TParameterDecode::TCopy copy = readParameters(session);
    if (options.command[2] == u"-") {
        // The file itself on standard output, for a pipe; the summary would spoil it.
        TStandardOutput::writeRaw(out, TParameterFile::image(copy));
        return TExitCode::ok;
    }
    // fileNameFor may adjust the name given, so the path actually written is the one used in the
    // messages.
    const QString path = TParameterFile::fileNameFor(options.command[2]);
    // On failure the message gives the system error text for errnum and the name of the step of
    // the atomic save that failed.
    if (const TAtomicFile::TError error = TParameterFile::save(path, copy); error.failed())
        throw TCtlError(TExitCode::fileError, QStringLiteral("cannot save %1: %2 (%3 step); no file was changed")
                                                  .arg(fullPath(path), QString::fromLocal8Bit(std::strerror(error.errnum)),
                                                       QLatin1String(TAtomicFile::stepName(error.step)))
                                                  .toStdString());
    if (options.json)
        out << QJsonDocument(TParameterPlan::listing(copy, statusWords.at(0))).toJson(QJsonDocument::Indented);
    else
        out << QStringLiteral("saved %1 parameter words of unit %2 to %3\n")
                   .arg(TParameterMap::writtenWords).arg(options.unit).arg(path);
    return TExitCode::ok;
}

TExitCode TCtlCommands::paramsShow()
{
    const TParameterDecode::TCopy copy = loadFile(options.command[2]);
    if (options.json)
        out << QJsonDocument(TParameterPlan::listing(copy)).toJson(QJsonDocument::Indented);
    else
        out << TParameterPlan::listingText(copy);
    return TExitCode::ok;
}

TExitCode TCtlCommands::paramsDiff(TCtlSession& session)
{
    const TParameterDecode::TCopy file = loadFile(options.command[2]);
    const std::vector<std::uint16_t> statusWords = connect(session);
    const TDecodeInput access = parameterAccess(statusWords);
    const TParameterDecode::TCopy controller = readParameters(session);
    // The changes as params set would make them, so that a protection mark
    // the write would clear is named here too.
    const auto changes = TParameterPlan::plan(controller, file, access).changes;
    // Each planned change goes on its own line; any change makes the exit code differences, so a
    // script can tell whether the two match.
    for (const TParameterChange& c : changes)
        out << TParameterPlan::describe(c) << '\n';
    if (changes.empty())
        out << "the controller holds the file's parameters\n";
    return changes.empty() ? TExitCode::ok : TExitCode::differences;
}

TExitCode TCtlCommands::paramsSet(TCtlSession& session)
{
    const TParameterDecode::TCopy file = loadFile(options.command[2]);
    const std::vector<std::uint16_t> statusWords = connect(session);
    const TDecodeInput access = parameterAccess(statusWords);
    // With a parameter password set, an entered code of 0 means only read access was granted, so
    // the command stops before reading any parameters.
    if (access.fullCode != 0 && access.enteredCode == 0)
        throw TCtlError(TExitCode::refused, "nothing written: the password gives read-only access");
    const TParameterDecode::TCopy controller = readParameters(session);
    const TParameterPlan::TSetPlan plan = TParameterPlan::plan(controller, file, access);

    // The label is "change" for a change with no refusal, "kept" for a refusal with no field, and
    // "REFUSED" for a refusal bound to a field.
    for (const TParameterChange& c : plan.changes) {
        // A word no parameter is bound to is kept as the controller holds it: a note, not a refusal.
        out << (c.refusal.isEmpty() ? "  change  " : !c.field ? "  kept    " : "  REFUSED ") << TParameterPlan::describe(c);
        if (!c.refusal.isEmpty())
            out << "  (" << c.refusal << ')';
        out << '\n';
    }
    // Nothing is written that the user could not see listed.
    TStandardOutput::flush(out);
    // Only refusals bound to a field block the write; kept words go into the block unchanged, as
    // the controller holds them.
    const bool blocking = std::any_of(plan.changes.begin(), plan.changes.end(),
                                      [](const TParameterChange& c) { return !c.refusal.isEmpty() && c.field; });
    if (blocking) {
        throw TCtlError(TExitCode::refused, "nothing written: the changes marked REFUSED are not allowed");
    }
    // Nothing accepted means the block would carry no change, so nothing is written and the exit
    // code is ok.
    if (plan.accepted() == 0) {
        out << "nothing to write: the controller holds the file's parameters\n";
        return TExitCode::ok;
    }
    // "2 parameters", "2 parameters (1 protection mark cleared)".
    QString what = parameters(plan.accepted());
    if (const int cleared = plan.protectionCleared(); cleared > 0)
        what += cleared == 1 ? QStringLiteral(" (1 protection mark cleared)")
                             : QStringLiteral(" (%1 protection marks cleared)").arg(cleared);
    if (options.dryRun) {
        out << QStringLiteral("dry run: %1 would be written\n").arg(what);
        return TExitCode::ok;
    }
    if (!confirm(QStringLiteral("write %1 to unit %2?").arg(what).arg(options.unit)))
        throw TCtlError(TExitCode::declined, "nothing written: the answer was not yes");

    // A write that no reply confirms in time may still have been stored (a
    // controller busy storing its block acknowledges late): the read-back below
    // decides, and only a refusal or a lost link ends the command here.
    const std::string unitName = "unit " + std::to_string(options.unit);
    // Holds the write's error when no reply confirmed it; the read-back then decides whether it
    // was stored.
    std::optional<TCtlError> unconfirmed;
    try {
        session.writeMultiple(R::parameterWriteFirst, plan.block, TWritePurpose::parameters);
    } catch (const TCtlError& e) {
        // An exception code is passed on unchanged; link loss gets its own message, and any other
        // error is kept as unconfirmed.
        if (e.code() == TExitCode::exception)
            throw;
        if (e.code() == TExitCode::linkLost)
            throw TCtlError(TExitCode::linkLost,
                            "the link closed before " + unitName +
                                " confirmed the write: it may or may not hold the new parameters "
                                "(check with params diff once the link is back)");
        unconfirmed = e;
    }
    std::vector<std::uint16_t> readBack;
    // A controller still busy with a late write may miss the first read-back.
    constexpr int readBackTries = 3;
    // When the write was confirmed, a failed read-back is thrown at once; after an unconfirmed
    // write it is tried again: failures on tries 1 and 2 continue, and the third, or any link
    // loss, ends with both errors named.
    for (int attempt = 1; readBack.empty(); ++attempt) {
        try {
            readBack = session.read(R::parameterFirst, R::parameterWriteCount);
        } catch (const TCtlError& e) {
            if (!unconfirmed)
                throw;
            if (attempt < readBackTries && e.code() != TExitCode::linkLost)
                continue;
            throw TCtlError(e.code(), unitName + " did not confirm the write (" + unconfirmed->what() +
                                          ") nor answer its read-back (" + e.what() +
                                          "): whether it holds the new parameters is unknown");
        }
    }
    // mismatches gives the registers whose read-back differs from the written block; an
    // unconfirmed write with differences is reported as not taken, without the list.
    const std::vector<std::uint16_t> wrong = TParameterPlan::mismatches(plan.block, readBack);
    if (!wrong.empty() && unconfirmed)
        throw TCtlError(TExitCode::verifyFailed, unitName + " did not confirm the write (" + unconfirmed->what() +
                                                     ") and the read-back shows it did not take the parameters");
    if (!wrong.empty()) {
        QStringList list;
        for (const std::uint16_t reg : wrong) {
            // Both arrays are indexed by the register's offset from parameterFirst: register
            // parameterFirst + 5 is block[5] and readBack[5].
            const std::uint16_t written = plan.block[reg - R::parameterFirst];
            const std::uint16_t read = readBack.at(reg - R::parameterFirst);
            // A pair differing only in protectionBit gets ": protection mark lost", e.g. written
            // 0x0012, read 0x0012 ^ protectionBit.
            list << QStringLiteral("%1 (written %2, read %3%4)")
                        .arg(reg)
                        .arg(written)
                        .arg(read)
                        .arg((written ^ read) == TParameterDecode::protectionBit ? QStringLiteral(": protection mark lost")
                                                                                 : QString());
        }
        throw TCtlError(TExitCode::verifyFailed,
                        ("the read-back differs from what was written: " + list.join(QStringLiteral(", "))).toStdString());
    }
    // Even an unconfirmed write counts as success once every word reads back as written; the
    // message says the acknowledgment came late.
    if (unconfirmed)
        out << QStringLiteral("%1 written and verified (the controller's acknowledgment did not come in "
                              "time; the read-back shows the new values)\n")
                   .arg(parameters(plan.accepted()));
    else
        out << QStringLiteral("%1 written and verified\n").arg(parameters(plan.accepted()));
    // A mark written away that the controller put back is its own lock: said, not a failure.
    if (const std::vector<std::uint16_t> kept = TParameterPlan::marksKept(plan.block, readBack); !kept.empty()) {
        QStringList list;
        for (const std::uint16_t reg : kept)
            list << QString::number(reg);
        out << QStringLiteral("unit %1 kept its protection mark on %2\n").arg(options.unit).arg(list.join(QStringLiteral(", ")));
    }
    return TExitCode::ok;
}

TExitCode TCtlCommands::clockSync(TCtlSession& session)
{
    connect(session);
    const QDateTime now = QDateTime::currentDateTime();
    // The same seven words the parameter page sends; the last is the weekday, never 200.
    const auto words = TClockBlock::words(TClockBlock::text(now));
    // An empty result from the clock text ends with the internal exit code before anything is
    // written.
    if (!words)
        throw TCtlError(TExitCode::internal, "the PC's clock gave no usable time");
    // The clock is written only after connect() has passed the password step, as for the
    // maintenance mark below.
    session.writeMultiple(R::clockFirst, *words, TWritePurpose::clock);
    out << "clock set to " << now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\n';
    return TExitCode::ok;
}

TExitCode TCtlCommands::maintenanceMark(TCtlSession& session)
{
    connect(session);
    session.writeSingle(R::maintenanceMark, R::maintenanceMarkValue, TWritePurpose::maintenance);
    out << "next maintenance marked\n";
    return TExitCode::ok;
}

namespace {
// The monitor polls without a page to decode or a panel to change.
class TQuietPollEvents : public TPollEvents {
public:
    // All three hooks do nothing, so storing a block changes only the link state.
    void startParameterDecode() override {}
    void checkCommunicationPassword() override {}
    void applyPanelVariant(std::uint16_t) override {}
};
} // namespace

TExitCode TCtlCommands::monitor(TCtlSession& session)
{
    // The log is appended to line by line, not saved whole at the end: a
    // monitor ended by Ctrl+C keeps every line, a second run adds to the
    // first, and an append never empties the file. Every write is checked, so
    // a full disk ends the monitor rather than losing lines without a word.
    QFile log(options.logFile);
    // The log is opened only when a file is given; Append keeps earlier runs and Unbuffered sends
    // each line to the file as it is written.
    if (!options.logFile.isEmpty() && !log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw TCtlError(TExitCode::fileError,
                        QStringLiteral("cannot write %1: %2").arg(fullPath(options.logFile), log.errorString()).toStdString());
    // Failures are reported after the poll, not from inside the link's event.
    std::optional<QString> logError;
    bool outputFailed = false;
    // After the first failure on standard output or the log, print writes nothing more, and the
    // loop below stops at the end of that poll.
    const auto print = [&](const QString& line) {
        if (outputFailed || logError)
            return;
        out << line << '\n' << Qt::flush;
        outputFailed = out.status() != QTextStream::Ok;
        if (log.isOpen()) {
            const QByteArray logLine = (line + u'\n').toUtf8();
            // A short write, such as on a full disk, keeps the file's error text for the exception
            // after the loop.
            if (log.write(logLine) != logLine.size())
                logError = log.errorString();
        }
    };
    // Every frame the session sends or receives during a read is printed as it passes, so a
    // monitor shows requests that get no reply too.
    session.onFrame = [&](qint64 ms, bool sent, const std::vector<std::uint8_t>& bytes) {
        print(TFrameMeaning::line(ms, sent, bytes));
    };
    TLinkState state;
    TQuietPollEvents events;
    // The state starts as a just-opened link, as in the window, before the first step picks its
    // request.
    TPollCycle::linkOpened(state);
    TPollFailures failures(options.maxFailures);
    // Polls made, answered or not; the first ones read the status block until
    // it comes and the password step has passed.
    for (int polls = 1;; ++polls) {
        // When step gives no request, polling ends normally.
        const std::optional<TPollRequest> request = TPollCycle::step(state);
        if (!request)
            break;
        TReplyWatchdog::TChange change = TReplyWatchdog::TChange::none;
        try {
            const std::vector<std::uint16_t> words = session.read(request->firstRegister, request->count);
            // A refusal from acceptPassword is a TCtlError, caught below like a failed read, so
            // passwordAccepted stays false and the next poll tries again.
            if (!state.passwordAccepted)
                acceptPassword(words);
            TPollCycle::storeTcpBlock(state, request->firstRegister, words, events);
            state.passwordAccepted = true;
            change = failures.answered();
        } catch (const TCtlError& e) {
            if (TPollFailures::isMissedReply(e))
                print(TFrameMeaning::note(session.elapsedMs(), QString::fromStdString(e.what())));
            change = failures.missed(e);
        }
        if (change != TReplyWatchdog::TChange::none)
            print(TFrameMeaning::note(session.elapsedMs(), TPollFailures::describe(change, options.unit)));
        // A positive count limits the polls: with count 3 the monitor stops after the third,
        // answered or not; with 0 it runs until the cycle gives no request or output fails.
        if (outputFailed || logError || (options.count > 0 && polls >= options.count))
            break;
        QEventLoop pause;
        QTimer::singleShot(pollIntervalMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
    if (outputFailed)
        TStandardOutput::flush(out);
    // A log failure is raised only after polling has stopped, naming the log by its full path.
    if (logError)
        throw TCtlError(TExitCode::fileError, QStringLiteral("cannot write %1: %2; the monitor stopped")
                                                  .arg(fullPath(options.logFile), *logError)
                                                  .toStdString());
    return TExitCode::ok;
}
