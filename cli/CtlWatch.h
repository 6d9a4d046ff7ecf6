#pragma once
// "r47ctl watch": the front panel in the terminal. It polls like the window
// (one block a second by the poll cycle), decodes the display and the lamps
// with the window's decode, and sends a panel key only after the user
// confirms it, since a key can start or stop an engine.
#include "cli/CtlError.h"
#include "cli/CtlOptions.h"
#include "cli/PollFailures.h"
#include "cli/Terminal.h"
#include "cli/WatchScreen.h"
#include "link/LinkState.h"
#include "link/PollEvents.h"
#include "panel/DisplayDecode.h"

#include <QEventLoop>
#include <QTimer>

#include <optional>
#include <vector>

class TCtlSession;

class TCtlWatch : public QObject, private TPollEvents {
    Q_OBJECT
public:
    // The window's poll cadence.
    static constexpr int pollIntervalMs = 1000;

    // failures: the count of polls without a valid reply so far, carried on from the start.
    TCtlWatch(TCtlSession& session, const std::vector<std::uint16_t>& status, TPollFailures& failures, int unit);

    // Until 'q' (ok), Ctrl+C, SIGTERM or SIGHUP (128 + the signal's number, as
    // a shell reports a program the signal ended), a lost link or --max-failures polls in a row without
    // a valid reply (thrown after the terminal is restored). A missed reply is
    // shown, and the poll goes on.
    TExitCode run();

private:
    void startParameterDecode() override {}
    void checkCommunicationPassword() override {}
    void applyPanelVariant(std::uint16_t) override {}

    void stop();
    void tick();
    void keysArrived(const QByteArray& bytes);
    void handleKeys();
    void sendKey(std::uint8_t code);
    void draw();

    TCtlSession& session;
    TPollFailures& failures;
    int unit;
    QString notice;
    TTerminal terminal;
    TWatchScreen screen;
    TLinkState state;
    TDisplayDecode display;
    std::uint8_t modeCode = 0;
    std::uint8_t page = 1;
    bool pageChanged = true;
    QString line1, line2, footer;
    QString modelName;
    QByteArray pendingKeys;
    std::optional<std::uint8_t> askedKey;
    bool busy = false;
    bool stopping = false;
    int endingSignal = 0;
    QTimer poll;
    QEventLoop loop;
    std::optional<TCtlError> failure;
};
