#pragma once
#include "link/LinkState.h"

#include <QString>

#include <cstdint>
#include <optional>

// The communication password check, run for every status register or status
// block received. It changes the link state itself and tells the window what
// is left to do with widgets and links. The remote-access dialog is modal and
// shown from inside a reply handler, so the check is split in two: check()
// says whether to show the dialog, answered() finishes once it has closed.
class TCommunicationPasswordCheck {
public:
    static inline const QString requestLine1 = QStringLiteral("  Digite sua senha  ");
    static inline const QString requestLine2 = QStringLiteral("   de comunicacao   ");
    static inline const QString wrongPasswordMessage =
        QStringLiteral("Senha diferente da solicitada pelo controlador.");

    enum class TLink { serial, tcp };

    enum class TAction {
        nothingMore, // leave the link as it is (prompt still open, link closed, or already ending)
        accepted,    // the password-accepted flag is set
        showPrompt,  // show AboutBox1 modally, then call answered() with its answer
        closeLink,   // close the serial connection and deactivate the TCP socket
    };

    struct TStep {
        TAction action = TAction::nothingMore;
        bool showRequestLines = false;        // LCD1 / LCD2 line 1 := requestLine1 / requestLine2
        bool showWrongPasswordNotice = false; // plain message box with wrongPasswordMessage
        bool operator==(const TStep&) const = default;
    };

    TCommunicationPasswordCheck(TLinkState& state, TLink link) : state(state), link(link) {}

    // A status register or block has been stored; the code is the copy of 32513.
    TStep check();

    // AboutBox1 has been answered: the entered code, or nothing for "close the link".
    TStep answered(std::optional<std::uint16_t> enteredCode);

private:
    TStep mismatch(bool requestLines);

    TLinkState& state;
    TLink link;
    // The link has been told to close on this connection: a status reply still
    // in flight must neither close it again nor raise a second notice.
    bool closeRequested = false;
};
