/*
 * Runs a TLineScanner over the link the options name inside a local event loop, turning its
 * signals into a progress line redrawn in place and found-unit notices on the error stream, then
 * prints the units sorted by address as a table or as JSON. The signal handlers share settingText,
 * foundCount and progressShown with showProgress and clearProgress, and finished stores how the
 * scan ended and quits the loop. A first signal only cancels the scanner, so the loop still ends
 * through finished and what was found is printed before the exit status is chosen. A failure other
 * than a lost line is thrown before anything is printed; a lost line is reported only after the
 * units found are printed.
 */
#include "cli/CtlScan.h"

#include "cli/CtlSession.h"
#include "cli/SignalWatch.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace {
// Back to the start of the line and clear it: the progress line is redrawn in place.
constexpr char clearLine[] = "\r\x1b[K";

// The table's line column: "gateway" for a unit reached over TCP, otherwise the serial setting's
// text, with ", echo" added when the line echoed what was sent.
QString lineOf(const TLineScanner::TFound& f)
{
    if (f.tcp)
        return QStringLiteral("gateway");
    return f.setting.text() + (f.echoingLine ? QStringLiteral(", echo") : QString());
}
} // namespace

// terminal is decided once, from standard error; when it is false no progress line or found-unit
// notice is written, so redirected output carries no escape codes.
TCtlScan::TCtlScan(const TCtlOptions& options, QTextStream& out, QTextStream& err)
    : options(options), out(out), err(err), terminal(::isatty(STDERR_FILENO) == 1)
{
}

TExitCode TCtlScan::run()
{
    TLinkDescription line = options.linkDescription();
    // The connection gets at least connectTimeoutMs: with the scan's 100 ms reply time-out,
    // max(100, 5000) gives a gateway 5000 ms to accept, while a --timeout above 5000 raises both.
    line.connectTimeoutMs = std::max(options.timeoutMs, connectTimeoutMs);
    TLineScanner scanner;
    scanner.setLine(line);
    // Narrowed to eight bits here, so only addresses from 0 to 255 keep their meaning.
    scanner.setAddresses(static_cast<std::uint8_t>(options.firstUnit), static_cast<std::uint8_t>(options.lastUnit));
    scanner.setReplyTimeoutMs(options.timeoutMs);
    // With --all-settings the plan holds more than one setting, which makes the progress line name
    // each setting's position in it.
    if (options.allSettings)
        scanner.setOtherSettings(TLineScanner::usualSettings());

    TSignalWatch signalWatch;
    // Stays 0 until the first signal; it both guards against cancelling twice and gives the 128 +
    // number exit status.
    int signalNumber = 0;
    std::optional<TLineScanner::TEnd> end;
    QEventLoop loop;
    QObject::connect(&scanner, &TLineScanner::progress, [this](int done, int total) { showProgress(done, total); });
    // Labels the progress line when a setting begins: the gateway's address for TCP, the lone
    // setting's text for a one-setting plan, else e.g. "<text> (setting 2 of 5)" for index 1 of
    // five. scanner and line are captured by reference, which holds because both live until run
    // returns.
    QObject::connect(&scanner, &TLineScanner::settingStarted, [this, &scanner, &line](int index) {
        const auto count = scanner.plan().size();
        settingText = line.isTcp() ? line.where()
                      : count == 1 ? scanner.plan()[0].text()
                                   : QStringLiteral("%1 (setting %2 of %3)")
                                         .arg(scanner.plan()[static_cast<std::size_t>(index)].text())
                                         .arg(index + 1)
                                         .arg(count);
    });
    // foundCount counts every unit, but the notice is written only on a terminal; the progress
    // line is wiped first so the notice starts at the line's beginning, and trimmed drops the
    // trailing space left by an empty series number.
    QObject::connect(&scanner, &TLineScanner::unitFound, [this](const TLineScanner::TFound& f) {
        ++foundCount;
        if (!terminal)
            return;
        clearProgress();
        err << "found unit " << f.address << ": "
            << (f.isController() ? f.modelName + u' ' + f.seriesNumber
                                 : QStringLiteral("a device that is not an R47 (exception %1)").arg(f.exceptionCode))
                   .trimmed()
            << '\n'
            << Qt::flush;
    });
    // Clues are written even when standard error is not a terminal; clearProgress does nothing
    // there because no progress line was drawn.
    QObject::connect(&scanner, &TLineScanner::clueFound, [this](const TLineScanner::TClue& clue) {
        clearProgress();
        err << "r47ctl: " << clue.text() << '\n' << Qt::flush;
    });
    QObject::connect(&scanner, &TLineScanner::finished, [&](TLineScanner::TEnd e) {
        end = e;
        loop.quit();
    });
    // Only the first signal counts: later ones while the scanner winds down are ignored, and the
    // loop still ends through finished.
    QObject::connect(&signalWatch, &TSignalWatch::arrived, [&](int number) {
        if (signalNumber == 0) {
            signalNumber = number;
            scanner.cancel();
        }
    });
    scanner.start();
    loop.exec();
    // Wipes the last progress line so the results and messages below do not land after it.
    clearProgress();

    const bool failed = end == TLineScanner::TEnd::failed;
    // A failure that is not a lost line means the link never worked, so nothing is printed: a
    // connection time-out gets its own message with the effective connect time-out, any other
    // failure the session's open-failure wording.
    if (failed && !scanner.lineLost()) {
        const TLinkFailure& f = scanner.failure();
        if (f.kind == TLinkFailure::TKind::connectTimeout)
            throw TCtlError(TExitCode::connectFailed,
                            QStringLiteral("cannot connect to the gateway at %1: no answer in %2 ms")
                                .arg(f.where)
                                .arg(line.connectTimeoutMs)
                                .toStdString());
        throw TCtlSession::openFailure(f, options);
    }
    // Results are printed even after a lost line or an interrupt, so units that answered are not
    // lost; complete is true only when the scan ran to its end.
    if (options.json)
        out << QJsonDocument(json(scanner, line, end == TLineScanner::TEnd::complete)).toJson(QJsonDocument::Indented);
    else if (!scanner.found().empty())
        out << table(scanner.found());
    out.flush();
    // Exit order: a lost line first, then an interrupt (SIGINT, number 2, gives 130), then no unit
    // found (noReply), else ok.
    if (failed)
        throw TCtlError(TExitCode::linkLost,
                        QStringLiteral("the line %1 was lost during the scan: %2; the units above answered before")
                            .arg(line.where(), scanner.failure().systemText)
                            .toStdString());
    if (signalNumber != 0) {
        err << "r47ctl: scan interrupted after " << scanner.done() << " of " << scanner.total() << " addresses\n";
        return static_cast<TExitCode>(128 + signalNumber);
    }
    // The hint follows the link: for a gateway the serial side behind it; on a serial line already
    // scanned with --all-settings only the wiring is left; otherwise --all-settings is suggested.
    if (scanner.found().empty()) {
        err << "r47ctl: no unit answered at addresses " << options.firstUnit << " to " << options.lastUnit << " on "
            << line.where() << "; check "
            << (line.isTcp() ? QStringLiteral("the gateway's serial settings and the wiring behind it")
                             : options.allSettings ? QStringLiteral("the wiring")
                                                   : QStringLiteral("the wiring, or try every usual line setting "
                                                                    "with --all-settings"))
            << '\n';
        return TExitCode::noReply;
    }
    return TExitCode::ok;
}

void TCtlScan::showProgress(int done, int total)
{
    if (!terminal)
        return;
    err << clearLine << "scanning " << settingText << ": " << done << " of " << total << " addresses, " << foundCount
        << " found" << Qt::flush;
    progressShown = true;
}

void TCtlScan::clearProgress()
{
    if (!progressShown)
        return;
    err << clearLine << Qt::flush;
    progressShown = false;
}

// Sorts a copy by address. Unit and code are right-aligned to four columns ("3" becomes "   3"),
// model and series left-aligned to 24 and 15, and trailing spaces are chopped so rows end at their
// last word. A device that is not a controller gets its exception code in the model column and
// dashes for code and series.
QString TCtlScan::table(const std::vector<TLineScanner::TFound>& found)
{
    std::vector<TLineScanner::TFound> sorted = found;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.address < b.address; });
    const auto row = [](const QString& unit, const QString& model, const QString& code, const QString& series,
                        const QString& line) {
        QString text =
            QStringLiteral("%1  %2  %3  %4  %5").arg(unit, 4).arg(model, -24).arg(code, 4).arg(series, -15).arg(line);
        while (text.endsWith(u' '))
            text.chop(1);
        return text + u'\n';
    };
    QString text = row(QStringLiteral("unit"), QStringLiteral("model"), QStringLiteral("code"),
                       QStringLiteral("series"), QStringLiteral("line"));
    for (const TLineScanner::TFound& f : sorted) {
        if (f.isController())
            text += row(QString::number(f.address), f.modelName, QString::number(f.modelCode),
                        f.seriesNumber.isEmpty() ? QStringLiteral("-") : f.seriesNumber, lineOf(f));
        else
            text += row(QString::number(f.address), QStringLiteral("not an R47 (exception %1)").arg(f.exceptionCode),
                        QStringLiteral("-"), QStringLiteral("-"), lineOf(f));
    }
    return text;
}

// Line-setting fields appear only for units not reached over TCP; any data-bit value other than
// db7 is reported as 8 and any stop-bit value other than sb2 as 1. addressesTried falls short of
// addressesPlanned when the scan was interrupted or the line lost.
QJsonObject TCtlScan::json(const TLineScanner& scanner, const TLinkDescription& line, bool complete)
{
    std::vector<TLineScanner::TFound> sorted = scanner.found();
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.address < b.address; });
    QJsonArray units;
    for (const TLineScanner::TFound& f : sorted) {
        QJsonObject u;
        u[QStringLiteral("unit")] = f.address;
        u[QStringLiteral("controller")] = f.isController();
        if (f.isController()) {
            u[QStringLiteral("model")] = f.modelCode;
            u[QStringLiteral("modelName")] = f.modelName;
            u[QStringLiteral("modelNumber")] = f.modelNumber;
            u[QStringLiteral("seriesNumber")] = f.seriesNumber;
        } else {
            u[QStringLiteral("exceptionCode")] = f.exceptionCode;
        }
        if (!f.tcp) {
            u[QStringLiteral("baud")] = static_cast<qint64>(f.setting.baud);
            u[QStringLiteral("parity")] = QString(QChar::fromLatin1(f.setting.parityLetter()));
            u[QStringLiteral("dataBits")] = f.setting.dataBits == db7 ? 7 : 8;
            u[QStringLiteral("stopBits")] = f.setting.stopBits == sb2 ? 2 : 1;
            u[QStringLiteral("framing")] = f.setting.framing == tmASCII ? QStringLiteral("ascii") : QStringLiteral("rtu");
            u[QStringLiteral("echo")] = f.echoingLine;
        }
        units.append(u);
    }
    QJsonArray notes;
    for (const TLineScanner::TClue& clue : scanner.clues())
        notes.append(clue.text());
    QJsonObject o;
    o[QStringLiteral("schema")] = 1;
    o[QStringLiteral("link")] = line.isTcp() ? QStringLiteral("tcp") : QStringLiteral("serial");
    o[QStringLiteral("where")] = line.where();
    o[QStringLiteral("complete")] = complete;
    o[QStringLiteral("addressesTried")] = scanner.done();
    o[QStringLiteral("addressesPlanned")] = scanner.total();
    o[QStringLiteral("units")] = units;
    o[QStringLiteral("notes")] = notes;
    return o;
}
