#pragma once
#include "config/LinkOptions.h"
#include "config/SerialSettings.h"
#include "fleet/ChosenUnit.h"
#include "fleet/LinePool.h"
#include "fleet/UnitRegistry.h"
#include "link/CommunicationPasswordCheck.h"
#include "link/ControllerLink.h"
#include "link/ControllerSession.h"
#include "link/FrameBus.h"
#include "link/LinkFailure.h"
#include "link/LinkState.h"
#include "link/PollEvents.h"
#include "link/ReplyWatchdog.h"
#include "panel/DisplayDecode.h"

#include <QMainWindow>
#include <QDateTime>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QTabWidget;
class QTimer;
class QWidget;
class QLabel;
class TAboutBox1;
class TFleetMonitor;
class TFrontPanel;
class TGeneratorUnitsPanel;
class TLCD;
class TModbusConnection;
class TParameterEditor;
class TParameterPage;
class TPasswordVault;
class TRegistryPage;
class TSerialControllerLink;
class TSessionReplay;
class TTcpControllerLink;
class TUnitPasswords;
class TWindowUnits;
class TWindowTools;

// The main window: menus, timers, start-up and shutdown, the link and the
// front panel. Its handlers are short: the work is done by the controller
// session of the panel's unit (its register image, poll cycle, reply intake
// and password state), paced by the window's Timer3, and the display decode.
class TForm1 : public QMainWindow, private TPollEvents {
    Q_OBJECT
public:
    static inline const QString captionBase = QStringLiteral("R47 Series - Controle Remoto - BETA ");

    explicit TForm1(const TLinkOptions& options, QWidget* parent = nullptr);
    ~TForm1() override;

    // Published methods other parts of the window call.
    void Display(std::uint8_t page, bool blank);
    void LedRel();
    bool newtec(std::uint8_t code);
    void R47PMO();
    void R47Solvane();

    const TLinkState& linkState() const { return session->state(); }
    // Every frame of the link in force, for the tools that watch it.
    TFrameBus& frames() { return frameBus; }
    // The "Ferramentas" menu's tools: traffic, recording and replay, trends, diagnostics.
    TWindowTools* tools() const { return windowTools; }
    // The panel's values are old: the controller stopped answering the poll.
    bool valuesOld() const { return session->valuesOld(); }
    TLinkMode linkMode() const { return options.mode; }
    const TLinkOptions& linkOptions() const { return options; }
    // The model the panel shows: "R47 PMO" or "R47 Solvane".
    QString modelName() const { return panelModelCode == 4 ? QStringLiteral("R47 Solvane") : QStringLiteral("R47 PMO"); }
    int pollIntervalMs() const { return options.pollIntervalMs; }
    // The reply time-out of the link in force.
    int replyTimeoutMs() const;
    const TSerialSettings& serialSettings() const { return serial; }
    // The serial master's "Echo Query Before Reply", set and kept in the settings file.
    void setEchoQueryBeforeReply(bool on);
    QString settingsFilePath() const;

    // Handlers, named after their component and event.
    void Conectar1Click();
    void Sobre1Click();
    void Sair1Click();
    void Timer3Timer();
    void Timer6Timer();
    void Timer2Timer();
    void Image5Click();
    void Image9Click();
    void Parametrizao1Click();
    void Button4Click();
    void Button5Click();
    void Button10Click();
    void Button11Click();
    void Timer5Timer();
    void Timer7Timer();
    void Abrir1Click();
    void Salvar1Click();
    // "Geradores": the registry page, the units panel and its "Conectar".
    void Cadastrar1Click();
    void Selecionar1Click();
    void VisaoGeral1Click();
    TFleetMonitor& fleetMonitor();
    void connectToUnit(const TRegistryUnit& unit);
    void Button2Click();

    // The registry of units (R47Geradores.json beside the settings file).
    const TUnitRegistry& unitRegistry() const;
    // The registry the window uses: --fleet's (or the demonstration's), else the one beside the settings file.
    QString registryPath() const
    {
        return options.fleetPath.isEmpty() ? TUnitRegistry::pathBeside(settingsFilePath()) : options.fleetPath;
    }
    // The registered unit the link goes to, when one was chosen in the units panel.
    const std::optional<TChosenUnit>& chosenUnit() const { return chosen; }
    // The chosen unit's communication password, when the keyring keeps one
    // (fetched when the unit is chosen; nothing until the keyring answered).
    std::optional<QString> rememberedPassword() const;
    // Where the units' passwords are kept: the desktop's keyring unless replaced (tests).
    void setPasswordVault(std::unique_ptr<TPasswordVault> vault);

    // The link in force: every request to the controller leaves through it.
    TControllerLink& controller() const;
    // Requests leave through `other` instead, while it is set (tests that need
    // a link failing in ways a real peer cannot arrange).
    void setControllerLink(TControllerLink* other) { linkOverride = other; }
    // The clock text of the last Timer5 tick: "hh:mm:ss    dd/mm/yy".

    // A recorded session is shown instead of a live link (--replay): nothing is
    // attached, the window's requests are dropped, the replay feeds it.
    bool replaying() const { return replay != nullptr; }
    TSessionReplay* sessionReplay() const { return replay; }
    // The recording starts over: the window's link closes and opens again
    // (the replayed reads come into the session as the live link's do).
    void replayRestart();
    // The next poll step reads the status block again (a recording starts).
    void pollStatusAgain();

    // The serial line's connection: the serial link's own, or on a TCP set-up
    // one that is never opened and only keeps the line's settings for the file
    // and the tools.
    TModbusConnection* modbusConnection() const { return ModbusConnection1; }
    TParameterPage* parameterPage() const { return TabSheet1; }
    // Poll requests waiting in the serial connection's queue at most; a silent
    // controller must not let the one-second requests pile up without end.
    static constexpr std::size_t maxQueuedPolls = 2;

signals:
    // A valid poll reply has been stored in the register image (live or replayed).
    void registersStored();
    // The link in force opened or closed, and why it would not open or was
    // closed by the other end: for the link diagnostics.
    void linkOpenChanged(bool open);
    void linkFailed(const TLinkFailure& failure);
    // The reply watchdog made the panel's values old, or live again: the link
    // diagnostics never call a link good while the window says it is not.
    void valuesOldChanged(bool old);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Sized again once shown: only then is the window manager's frame known.
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void leregistro();
    void writeFailed(const TWriteFailure& failure);
    void writeConfirmed(TWritePurpose purpose);
    void salvarRegistro();
    void OcultarSheets(QTabWidget* pages);
    void buildMenu();
    void buildTimers();
    void buildPages();
    void buildLink();
    void buildSession(std::uint8_t unit);
    void linkStateChanged(TLinkOpenState openState);
    void buildPasswordDialogs();
    void buildReplay();
    void openSerialLink();
    void applySerialSettings();
    void takeSerialSettings();
    void linkOpened();
    void linkClosed();
    void changePage(std::uint8_t page);
    void closeLink();
    // The session's register image, which the panel, the page and the tools show.
    TLinkState& state() const { return session->mutableState(); }
    void pollAtOnce();
    void showCommunicationPrompt();
    void finishPasswordStep(const TCommunicationPasswordCheck::TStep& step);
    // The reply watchdog's consequences: the old-values look and the status bar.
    void pollChanged(TReplyWatchdog::TChange change);
    void showValuesOld(bool old);
    // The link goes to the chosen unit from now on: rebuilt for a gateway,
    // set up again on the serial line.
    void useUnit(const TChosenUnit& unit);
    // The link's callbacks are cut and it goes (the window closes, or another is built).
    void releaseLink();

    // TPollEvents
    void startParameterDecode() override;
    void checkCommunicationPassword() override;
    void applyPanelVariant(std::uint16_t modelCode) override;
    void readBackArrived(std::uint8_t block) override;

    TLinkOptions options;
    TSerialSettings serial;
    QString filePort; // the settings file's port, before the command line
    bool fileStrictFrameEnd = false; // the settings file's serial options, as read at start
    bool fileEchoQuery = false;
    TDisplayDecode display;
    TFrameBus frameBus;
    std::uint8_t modeCode = 0;
    std::uint16_t panelModelCode = 0; // the model whose variant the panel shows
    bool firstLiveAsked = false;      // the first live read of this connection has been sent
    // The program's lines: the panel's link and the fleet overview's share one
    // when they name one line (a serial port opens once; a gateway's bus has
    // one master). Declared before the links, so it outlives them.
    TLinePool linePool;
    // The panel's use of the line the options name; the line's own link seen
    // as its transport (the other is null).
    std::unique_ptr<TControllerLink> ownLink;
    TSerialControllerLink* serialLink = nullptr;
    TTcpControllerLink* tcpLink = nullptr;
    std::unique_ptr<TModbusConnection> settingsOnlyConnection; // TCP set-up: the serial settings' keeper
    // The panel's unit on the link: every poll reply, live or replayed, comes in here.
    std::unique_ptr<TControllerSession> session;
    TControllerLink* linkOverride = nullptr;
    TWindowTools* windowTools = nullptr;
    TSessionReplay* replay = nullptr;
    TParameterEditor* editor = nullptr; // the parameter page's flow
    std::optional<TChosenUnit> chosen;
    TWindowUnits* units = nullptr; // the registry, its page, the units panel, the overview
    TRegistryPage* TabSheet3 = nullptr;

    TAboutBox1* AboutBox1 = nullptr;
    TModbusConnection* ModbusConnection1 = nullptr;
    QTimer* Timer3 = nullptr;
    QTimer* Timer6 = nullptr;

    QWidget* content = nullptr;
    QWidget* Panel1 = nullptr;
    TFrontPanel* r47 = nullptr;
    QTabWidget* tab1 = nullptr;
    TLCD* LCD1 = nullptr;
    TLCD* LCD2 = nullptr;
    TLCD* LCD5 = nullptr;
    TLCD* LCD6 = nullptr;
    QWidget* transf = nullptr;
    TParameterPage* TabSheet1 = nullptr;

    QMenu* comunic1 = nullptr;
    QAction* Abrir1 = nullptr;
    QAction* Salvar1 = nullptr;
    QAction* Parametrizao1 = nullptr;
    QAction* Conectar1 = nullptr;
    QAction* Cadastrar1 = nullptr;
    QAction* Selecionar1 = nullptr;
};
