#pragma once
// The parameter page's flow, from the parameter block's arrival to its write:
// the parameter password, the decode into the page, "OK" with its write-back
// sequence, "Cancela", the clock and maintenance sends, and the .par files of
// "Arquivo / Abrir" and "Salvar". The window only routes its menu items here;
// the decode and encode themselves are the params library's.
#include "link/WriteCheck.h"
#include "params/WriteBackSequence.h"

#include <QObject>
#include <QString>

#include <functional>

class QTabWidget;
class QTimer;
class QWidget;
class TAboutBox;
class TAboutBox2;
class TControllerLink;
class TDisplayDecode;
class TParameterPage;
struct TLinkState;

class TParameterEditor : public QObject {
    Q_OBJECT
public:
    // Everything the flow works on belongs to the window: the link state with
    // the parameter copy, the display decode that knows the model, the page
    // and the tab widget that shows it, the transfer panel shown while a write
    // is on its way, the window the dialogs open over, and the link in force
    // (asked for anew at every request).
    struct TParts {
        TLinkState& link;
        const TDisplayDecode& display;
        TParameterPage* page;
        QTabWidget* pages;
        QWidget* transferPanel;
        QWidget* window;
        std::function<TControllerLink&()> controller;
        // The reply time-out of the link in force, for the messages.
        std::function<int()> replyTimeoutMs;
        // A short note for the status bar (a write confirmed only by its read-back).
        std::function<void(const QString&)> notice;
        // The write-back sequence's pace: its first step after "Ok", then between steps.
        int writeBackFirstStepMs;
        int writeBackNextStepMs;
    };

    explicit TParameterEditor(TParts parts);

    // The window is up: the page's clock starts.
    void start();
    // A parameter block has been read: the page is decoded on the next tick.
    void startDecode();
    // The window is closing: nothing more is started.
    void stop();

    // What the link says of the page's writes, and of the link itself.
    void writeConfirmed(TWritePurpose purpose);
    void writeFailed(const TWriteFailure& failure);
    void linkClosed();
    // A poll read got no valid reply: a read-back asked for may have been it.
    void readMissed();
    // A block asked for to confirm a write has been stored (a TReadBack bit).
    void readBackArrived(std::uint8_t block);
    // The writes of the last "Ok" are still being confirmed.
    bool confirming() const { return check.active(); }
    // The open page holds edits whose write the controller did not confirm.
    bool holdsUnconfirmedEdits() const { return unconfirmedEdits; }

    // Handlers, named after their component and event.
    void Timer2Timer();
    void Timer5Timer();
    void Timer7Timer();
    void Parametrizao1Click();
    void Button4Click();
    void Button5Click();
    void Button10Click();
    void Button11Click();
    void Abrir1Click();
    void Salvar1Click();

private:
    void askParameterPassword();
    void exibir();
    void enviar();
    void salvar();
    void followCheck();
    void concludeCheck();
    void closePage();

    TParts parts;
    TLinkState& link;
    TParameterPage* page;
    TAboutBox* AboutBox = nullptr;   // the parameter password
    TAboutBox2* AboutBox2 = nullptr; // the refused-password notice
    QTimer* Timer2 = nullptr;        // the decode, shortly after the block arrived
    QTimer* Timer5 = nullptr;        // the clock shown on the page
    QTimer* Timer7 = nullptr;        // the write-back sequence's steps
    TWriteBackSequence sequence;
    TWriteCheck check;        // what became of the writes of the last "Ok"
    bool okWasEnabled = true; // "Ok" as it was before a check disabled it
    bool unconfirmedEdits = false;
    QString relogio;
    bool decodeRunning = false;
};
