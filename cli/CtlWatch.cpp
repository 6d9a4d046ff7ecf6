/*
 * Runs the front panel in a terminal until the user or a failure ends it. The constructor seeds a
 * TLinkState from the status block already read, marks the link open and the password accepted,
 * and wires the terminal's keys, resizes and signals and a one-second poll timer. run() draws,
 * polls once and spins its own event loop until stop() or a failure. Each tick() asks TPollCycle
 * which block to read next, reads it through the session, stores it and records the poll in
 * TPollFailures, which throws when the watch must end. Keys are buffered and handled only between
 * requests, and a digit is sent only after a y.
 */
#include "cli/CtlWatch.h"

#include "cli/CtlSession.h"
#include "cli/StatusReport.h"
#include "link/ControllerRegisters.h"
#include "link/PollCycle.h"
#include "panel/LedDecode.h"
#include "panel/PanelLayout.h"

namespace R = ControllerRegisters;

namespace {
// The footer shown whenever no question or key result replaces it.
const QString keyHelp = QStringLiteral("<- -> page   0-9 panel key   q quit");

// "5 (START)": the digit and the legend of the panel key it sends.
QString keyName(std::uint8_t code)
{
    // A code with no panel key shows as the bare number.
    for (const TKeySpec& key : TPanelLayout::keys())
        if (key.code == code)
            return QStringLiteral("%1 (%2)").arg(code).arg(QString::fromUtf8(key.label));
    return QString::number(code);
}

// The digits and their keys in two rows of five, under the lamps.
QStringList keyLegend()
{
    QStringList rows{QString(), QString()};
    const auto& keys = TPanelLayout::keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The first half of the keys goes in the top row. With ten keys, indexes 0 to 4 are on
        // top; with nine keys, only 0 to 3 are.
        QString& row = rows[i < keys.size() / 2 ? 0 : 1];
        row += QStringLiteral("%1%2 %3").arg(row.isEmpty() ? QString() : QStringLiteral("  ")).arg(keys[i].code).arg(
            QString::fromUtf8(keys[i].label));
    }
    return rows;
}
} // namespace

TCtlWatch::TCtlWatch(TCtlSession& session, const std::vector<std::uint16_t>& status, TPollFailures& failures,
                     int unit)
    : session(session), failures(failures), unit(unit), footer(keyHelp)
{
    // status.at(0) throws std::out_of_range when the status block is empty.
    modelName = TStatusReport::modelName(status.at(0));
    TPollCycle::linkOpened(state);
    TPollCycle::storeTcpBlock(state, R::statusFirst, status, *this);
    state.passwordAccepted = true; // the session passed the password step before
    connect(&terminal, &TTerminal::keys, this, &TCtlWatch::keysArrived);
    connect(&terminal, &TTerminal::resized, this, [this] {
        screen.invalidate();
        draw();
    });
    connect(&terminal, &TTerminal::interrupted, this, [this](int signalNumber) {
        // Only the first signal is kept, so it decides the exit code even if more signals follow.
        if (endingSignal == 0)
            endingSignal = signalNumber;
        stop();
    });
    poll.setInterval(pollIntervalMs);
    connect(&poll, &QTimer::timeout, this, &TCtlWatch::tick);
}

TExitCode TCtlWatch::run()
{
    draw();
    // The first poll runs before the timer starts, so the first block shows at once rather than a
    // second later.
    tick();
    poll.start();
    // A stop asked for while the first poll waited for its reply comes before the loop runs.
    while (!stopping && !failure)
        loop.exec();
    poll.stop();
    terminal.restore();
    // The failure is thrown only after the terminal is restored, so its message prints to a normal
    // terminal.
    if (failure)
        throw *failure;
    // For example, Ctrl+C (signal 2) exits with 130.
    return endingSignal != 0 ? static_cast<TExitCode>(128 + endingSignal) : TExitCode::ok;
}

void TCtlWatch::stop()
{
    stopping = true;
    loop.quit();
}

void TCtlWatch::tick()
{
    // session.read() runs a nested event loop in which the timer can fire again. busy keeps that
    // second tick from starting another request inside the first.
    if (busy || failure || stopping)
        return;
    busy = true;
    try {
        // When the step has no request, nothing is read, but the screen is still redrawn and keys
        // are handled.
        if (const std::optional<TPollRequest> request = TPollCycle::step(state)) {
            try {
                const std::vector<std::uint16_t> words = session.read(request->firstRegister, request->count);
                TPollCycle::storeTcpBlock(state, request->firstRegister, words, *this);
                failures.answered();
                notice.clear();
            } catch (const TCtlError& e) {
                failures.missed(e); // throws what ends the watch
                notice = QString::fromStdString(e.what());
            }
        }
    } catch (const TCtlError& e) {
        // This catches the error TPollFailures throws, which ends the watch.
        failure = e;
        stop();
    }
    busy = false;
    if (failure)
        return;
    draw();
    // This handles the keys that arrived while the read was waiting.
    handleKeys();
}

void TCtlWatch::keysArrived(const QByteArray& bytes)
{
    pendingKeys += bytes;
    // A key that comes while a request waits for its reply is taken right after it.
    if (!busy)
        handleKeys();
}

void TCtlWatch::handleKeys()
{
    while (!pendingKeys.isEmpty() && !failure) {
        // An arrow key is the three bytes ESC, [ and a letter. Right or up goes to the next page,
        // left or down to the previous one. Any other letter is consumed and only redraws.
        if (pendingKeys.startsWith("\x1b[")) {
            if (pendingKeys.size() < 3)
                return; // the rest of the sequence is on its way
            const char arrow = pendingKeys[2];
            pendingKeys.remove(0, 3);
            if (arrow == 'C' || arrow == 'A')
                page = TDisplayDecode::nextPage(page);
            else if (arrow == 'D' || arrow == 'B')
                page = TDisplayDecode::previousPage(page);
            pageChanged = true;
            askedKey.reset();
            footer = keyHelp;
            draw();
            continue;
        }
        // While a key waits for confirmation, the next key answers it. Only y or Y sends; any
        // other key, even q or a digit, just cancels.
        const char key = pendingKeys[0];
        pendingKeys.remove(0, 1);
        if (askedKey) {
            const std::uint8_t code = *askedKey;
            askedKey.reset();
            footer = keyHelp;
            if (key == 'y' || key == 'Y')
                sendKey(code);
            draw();
        } else if (key == 'q' || key == 'Q') {
            stop();
            return;
        } else if (key >= '0' && key <= '9') {
            // A digit sends the panel key of the same number.
            askedKey = static_cast<std::uint8_t>(key - '0');
            footer = QStringLiteral("send panel key %1 to the controller? y/N").arg(keyName(*askedKey));
            draw();
        }
    }
}

void TCtlWatch::sendKey(std::uint8_t code)
{
    // busy keeps tick() and keysArrived() from starting a request while the write waits in its
    // nested loop.
    busy = true;
    try {
        session.writeSingle(R::keyCode, code, TWritePurpose::key);
        footer = QStringLiteral("key %1 sent   ").arg(keyName(code)) + keyHelp;
    } catch (const TCtlError& e) {
        // A refused key is shown; the panel goes on.
        footer = QString::fromStdString(e.what());
        // Only a lost link ends the watch. Any other refusal stays in the footer.
        if (e.code() == TExitCode::linkLost) {
            failure = e;
            stop();
        }
    }
    busy = false;
}

void TCtlWatch::draw()
{
    // The previous mode code goes into the decode and the new one is kept for the next draw.
    const TLedDecodeResult leds = TLedDecode::decode(state.reg(R::ledWord), modeCode);
    modeCode = leds.modeCode;
    const TDisplayFlags flags{state.linkOpen, state.passwordAccepted, state.liveBlock};
    const TDisplayLines out = display.display(state.image, state.statusCopy, flags, modeCode, page, pageChanged, u'.');
    // Lines the display does not give keep their last text unless blankFirst clears them.
    // pageChanged is cleared only once a first line for the new page has come.
    if (out.blankFirst) {
        line1 = QString(TDisplayDecode::lineWidth, u' ');
        line2 = line1;
    }
    if (out.line1) {
        line1 = *out.line1;
        pageChanged = false;
    }
    if (out.line2)
        line2 = *out.line2;
    // The window's title words.
    const char* phase = !state.linkOpen        ? "(Off line)"
                        : failures.silent()    ? "(Sem resposta)"
                        : state.pollState == TPollState::status ? "(Conectando...)"
                                               : "(On line)";
    TWatchScreen::TFrame frame{modelName + u' ' + QString::fromLatin1(phase), line1, line2, leds.leds, page, notice,
                               footer, keyLegend()};
    terminal.write(screen.update(frame));
}
