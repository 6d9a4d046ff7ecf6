#include "app/Form1.h"

#include "app/ErrorReport.h"
#include "app/NamedTimer.h"
#include "config/IniFile.h"
#include "app/ParameterEditor.h"
#include "app/SessionReplay.h"
#include "app/WindowTools.h"
#include "app/PanelScrollArea.h"
#include "app/WindowFit.h"
#include "diag/widgets/ReplayBar.h"
#include "fleet/SerialLineLink.h"
#include "fleet/widgets/RegistryPage.h"
#include "link/dialogs/AboutBox1.h"
#include "link/ControllerRegisters.h"
#include "link/GatewayConnection.h"
#include "fleet/LineUser.h"
#include "link/PasswordCodes.h"
#include "app/WindowUnits.h"
#include "fleet/PasswordVault.h"
#include "fleet/SharedLine.h"
#include "link/PollCycle.h"
#include "link/SerialControllerLink.h"
#include "link/TcpControllerLink.h"
#include "link/TcpFrames.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "modbus/dialog/ModbusConnectionEditForm.h"
#include "panel/widgets/FrontPanel.h"
#include "panel/widgets/LCD.h"
#include "panel/LedDecode.h"
#include "panel/ValueIndicator.h"
#include "params/page/ParameterPage.h"
#include "params/page/ParameterPage2.h"

#include <QCloseEvent>
#include <QLabel>
#include <QShowEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace R = ControllerRegisters;

static_assert(TForm1::maxQueuedPolls == TSerialControllerLink::maxQueuedPolls);

TForm1::TForm1(const TLinkOptions& opts, QWidget* parent)
    : QMainWindow(parent), options(opts)
{
    setObjectName(QStringLiteral("Form1"));
    FormCreate();
}

TForm1::~TForm1()
{
    // The tools listen on the frame bus, a member: they go first (a recording
    // running writes its end).
    delete windowTools;
    windowTools = nullptr;
    AboutBox1->disconnect(this);
    // The link goes before the window is half gone: nothing it tells on its
    // way out (a port closing, requests ending unsent) may reach the window.
    releaseLink();
}

void TForm1::releaseLink()
{
    ownLink->onStateChanged = nullptr;
    ownLink->onReadDone = nullptr;
    ownLink->onReadFailed = nullptr;
    ownLink->onWriteFailed = nullptr;
    ownLink->onWriteConfirmed = nullptr;
    ownLink->setFrameBus(nullptr);
    if (serialLink)
        serialLink->client()->OnConsecutiveTimeoutLimitExceed = nullptr;
    ownLink.reset();
    serialLink = nullptr;
    tcpLink = nullptr;
}

QString TForm1::settingsFilePath() const
{
    if (!options.settingsPath.isEmpty())
        return options.settingsPath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/R47Series.ini");
}

// ---------------------------------------------------------------- start-up

void TForm1::FormCreate()
{
    leregistro();
    units = new TWindowUnits(*this, linePool, registryPath());
    connect(units, &TWindowUnits::connectClicked, this, [this] { ErrorReport::guard([this] { Button2Click(); }); });
    connect(units, &TWindowUnits::unitChosen, this,
            [this](const TRegistryUnit& unit) { ErrorReport::guard([this, unit] { connectToUnit(unit); }); });
    buildLink();
    buildPasswordDialogs();
    buildMenu();
    buildPages();
    buildTimers();

    setWindowTitle(captionBase + QStringLiteral("(Off line)"));
    OcultarSheets(tab1);

    state() = TLinkState{};
    state().displayPage = 1;
    tab1->widget(0)->setWindowTitle(QStringLiteral("   Parametros de funcionamento    "));
    tab1->setTabText(0, QStringLiteral("   Parametros de funcionamento    "));
    R47PMO();

    content->setFixedSize(TPanelLayout::width, TPanelLayout::height);
    setCentralWidget(new TPanelScrollArea(content, this));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    adjustSize();
    TWindowFit::apply(*this);

    Timer3->start();
    editor->start();
    Timer6->start();

    if (!options.replayPath.isEmpty()) {
        buildReplay();
        return;
    }
    if (options.connectAtStart)
        QTimer::singleShot(0, this, [this] { ErrorReport::guard([this] { Conectar1Click(); }); });
    if (options.showFleetAtStart)
        QTimer::singleShot(0, this, [this] { ErrorReport::guard([this] { VisaoGeral1Click(); }); });
}

void TForm1::buildReplay()
{
    replay = new TSessionReplay({frameBus, this,
                                 [this](std::uint16_t first, const TLinkOutcome& outcome) {
                                     session->take(R::serverAddress, first, outcome);
                                 },
                                 [this] { replayRestart(); }, [this] { Timer6Timer(); }},
                                this);
    addToolBar(Qt::TopToolBarArea, replay->bar());
    TWindowFit::apply(*this);
    linkOverride = &replay->link();
    // A replayed reply is as old as its recording says.
    session->setClock([this] { return QDateTime::fromMSecsSinceEpoch(frameBus.lastEventTimeMs()); });
    // Nothing to connect to or to set up while a recording is shown.
    Conectar1->setEnabled(false);
    windowTools->recordAction()->setEnabled(false);
    const QString error = replay->load(options.replayPath);
    Timer6Timer();
    if (!error.isEmpty()) {
        QTimer::singleShot(0, this, [error] { ErrorReport::show(error); });
        return;
    }
    // The replies are stored by the rules of the link they were recorded on.
    session->setSerialLine(replay->contents().header.link == TSessionFile::TLink::serial);
    linkOpened();
    replay->setSpeed(options.replaySpeed);
    replay->play();
}

void TForm1::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto menu = [&](const char* name, const QString& caption) {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto item = [&](QMenu* m, const char* name, const QString& caption, QKeySequence keys = {}) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        return a;
    };
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { ErrorReport::guard([this, handler] { (this->*handler)(); }); };
    };

    QMenu* arquivo = menu("Arquivo1", QStringLiteral("Arquivo"));
    Abrir1 = item(arquivo, "Abrir1", QStringLiteral("Abrir"), QKeySequence(Qt::CTRL | Qt::Key_O));
    Salvar1 = item(arquivo, "Salvar1", QStringLiteral("Salvar"), QKeySequence(Qt::CTRL | Qt::Key_S));
    Salvar1->setEnabled(false);
    connect(Abrir1, &QAction::triggered, this, guarded(&TForm1::Abrir1Click));
    connect(Salvar1, &QAction::triggered, this, guarded(&TForm1::Salvar1Click));
    QAction* sair = item(arquivo, "Sair1", QStringLiteral("Sair"), QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(sair, &QAction::triggered, this, guarded(&TForm1::Sair1Click));

    QMenu* exibir = menu("Exibir1", QStringLiteral("Exibir"));
    QAction* pmo = item(exibir, "Painel1", QStringLiteral("R47 Pmo"));
    QAction* solvane = item(exibir, "R47Solvane1", QStringLiteral("R47 Solvane"));
    QAction* instrumentos = item(exibir, "Instrumentos1", QStringLiteral("Instrumentos"));
    instrumentos->setCheckable(true);
    instrumentos->setChecked(true);
    connect(pmo, &QAction::triggered, this, guarded(&TForm1::R47PMO));
    connect(solvane, &QAction::triggered, this, guarded(&TForm1::R47Solvane));
    exibir->menuAction()->setEnabled(false);

    QMenu* config = menu("Configuraes1", QStringLiteral("Configurações"));
    Parametrizao1 = item(config, "Parametrizao1", QStringLiteral("Parametrização"));
    connect(Parametrizao1, &QAction::triggered, this, guarded(&TForm1::Parametrizao1Click));

    QMenu* geradores = menu("Geradores1", QStringLiteral("Geradores"));
    Cadastrar1 = item(geradores, "Cadastrar1", QStringLiteral("Cadastrar"));
    connect(Cadastrar1, &QAction::triggered, this, guarded(&TForm1::Cadastrar1Click));
    Selecionar1 = item(geradores, "Selecionar1", QStringLiteral("Selecionar"));
    connect(Selecionar1, &QAction::triggered, this, guarded(&TForm1::Selecionar1Click));
    QAction* overview = item(geradores, "VisaoGeral1", QStringLiteral("Visão geral"));
    connect(overview, &QAction::triggered, this, guarded(&TForm1::VisaoGeral1Click));

    comunic1 = menu("comunic1", QStringLiteral("Comunicação"));
    QAction* sobre = item(comunic1, "Sobre1", QStringLiteral("Config Conexâo"));
    connect(sobre, &QAction::triggered, this, guarded(&TForm1::Sobre1Click));
    Conectar1 = item(comunic1, "Conectar1", QStringLiteral("Conectar"));
    connect(Conectar1, &QAction::triggered, this, guarded(&TForm1::Conectar1Click));

    // Beyond the controller's own menus: the link's traffic, session recording
    // and replay, trends and link diagnostics. Each is off until chosen.
    windowTools = new TWindowTools({this, frameBus, state(), options, serial, *ModbusConnection1,
                                    [this] { return modelName(); }, [this] { return replyTimeoutMs(); },
                                    [this] { pollStatusAgain(); },
                                    [this](bool on) { setEchoQueryBeforeReply(on); },
                                    [this]() -> const TSessionFile::THeader* {
                                        return replay ? &replay->contents().header : nullptr;
                                    }},
                                   menu("Ferramentas1", QStringLiteral("Ferramentas")));
    connect(this, &TForm1::registersStored, windowTools, &TWindowTools::registersStored);
    connect(this, &TForm1::linkOpenChanged, windowTools, &TWindowTools::linkOpenChanged);
    connect(this, &TForm1::linkFailed, windowTools, &TWindowTools::linkFailed);
    connect(this, &TForm1::valuesOldChanged, windowTools, &TWindowTools::valuesOldChanged);

    QMenu* ajuda = menu("Ajuda2", QStringLiteral("Ajuda"));
    item(ajuda, "Sobre2", QStringLiteral("Sobre..."));
    ajuda->menuAction()->setEnabled(false);
}

void TForm1::buildPages()
{
    content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));

    Panel1 = new QWidget(content);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, TPanelLayout::width, TPanelLayout::height);
    Panel1->hide();

    r47 = new TFrontPanel(content);
    r47->move(0, 0);
    LCD1 = r47->findChild<TLCD*>(QStringLiteral("LCD1"));
    LCD2 = r47->findChild<TLCD*>(QStringLiteral("LCD2"));
    transf = r47->findChild<QWidget*>(QStringLiteral("transf"));
    connect(r47, &TFrontPanel::keyClicked, this, [this](quint8 code) {
        ErrorReport::guard([this, code] { newtec(code); });
    });
    connect(r47, &TFrontPanel::nextPageClicked, this, [this] { ErrorReport::guard([this] { Image5Click(); }); });
    connect(r47, &TFrontPanel::previousPageClicked, this,
            [this] { ErrorReport::guard([this] { Image9Click(); }); });

    tab1 = new QTabWidget(content);
    tab1->setObjectName(QStringLiteral("tab1"));
    tab1->setGeometry(0, 0, TPanelLayout::width, TPanelLayout::height);
    const char* sheetNames[] = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4"};
    const QString sheetCaptions[] = {QStringLiteral("Parâmetros 1"), QStringLiteral("Parâmetros 2"),
                                     QStringLiteral("Cadastro de Geradores"), QString()};
    TabSheet1 = new TParameterPage;
    for (int i = 0; i < 4; ++i) {
        QWidget* sheet = i == 0 ? TabSheet1
                         : i == 1 ? new TParameterPage2
                         : i == 2 ? static_cast<QWidget*>(TabSheet3 = units->makePage())
                                  : new QWidget;
        if (i >= 2)
            sheet->setObjectName(QString::fromLatin1(sheetNames[i]));
        tab1->addTab(sheet, sheetCaptions[i]);
    }
    LCD5 = TabSheet1->lcd(5);
    LCD6 = TabSheet1->lcd(6);
    editor = new TParameterEditor({state(), display, TabSheet1, tab1, transf, this,
                                   [this]() -> TControllerLink& { return controller(); },
                                   [this] { return replyTimeoutMs(); },
                                   [this](const QString& text) { statusBar()->showMessage(text, 15000); },
                                   options.writeBackFirstStepMs, options.writeBackNextStepMs});
    tab1->hide();
    units->build(*content, *tab1);
}

void TForm1::buildPasswordDialogs()
{
    AboutBox1 = new TAboutBox1(this);
    connect(AboutBox1, &TAboutBox1::redrawDisplayPage1, this, [this] {
        ErrorReport::guard([this] { Display(1, true); });
    });
}

// The one link the options name, and the session of the panel's unit on it.
// The link's read outcomes come into the session (stored as the transport's
// replies always were), its state opens and closes the session, and its
// failures are reported to the user.
// The session of the unit in the panel, on the window's link; a unit chosen
// from the registry moves it to that unit's link and address.
void TForm1::buildSession(std::uint8_t unit)
{
    // One session for the window's life: the tools hold on to its image.
    if (session) {
        session->rebind(*ownLink, unit);
        return;
    }
    session = std::make_unique<TControllerSession>(*ownLink, unit);
    session->setPollEvents(this);
    session->setSerialLine(options.mode != TLinkMode::Tcp);
    // What a stored reply means for the window: the panel, the title, the tools.
    session->onStored = [this] { emit registersStored(); };
    session->onWatchdogChanged = [this](TReplyWatchdog::TChange change) { pollChanged(change); };
    session->onPanelDue = [this] { LedRel(); };
    // The transfer panel stays while the writes are being confirmed.
    session->onPollLeaving = [this](const TPollRequest& request) {
        if (request.hideTransferPanel && transf && !editor->confirming())
            transf->hide();
    };
}

void TForm1::buildLink()
{
    const bool tcp = options.mode == TLinkMode::Tcp;
    TLinkDescription d;
    d.transport = tcp ? TLinkDescription::TTransport::tcp : TLinkDescription::TTransport::serial;
    d.host = options.tcpHost;
    d.port = options.tcpPort;
    d.connectTimeoutMs = TGatewayConnection::connectTimeoutMs;
    d.serialPort = serial.port;
    d.strictFrameEnd = fileStrictFrameEnd;
    d.echoQueryBeforeReply = fileEchoQuery;
    d.unit = R::serverAddress;
    // A unit chosen from the registry: its gateway and its address.
    if (chosen && tcp) {
        d.host = chosen->link.host;
        d.port = chosen->link.port;
        d.unit = chosen->link.unit;
    }
    d.replyTimeoutMs = tcp ? options.tcpReplyTimeoutMs : d.replyTimeoutMs;
    std::unique_ptr<TLineUser> user = linePool.acquire(d, d.unit);
    TControllerLink& line = user->line().link();
    ownLink = std::move(user);
    buildSession(d.unit);
    if (tcp) {
        tcpLink = static_cast<TTcpControllerLink*>(&line);
        // Kept when the link is built again: the tools hold on to it.
        if (!settingsOnlyConnection)
            settingsOnlyConnection = std::make_unique<TModbusConnection>();
        ModbusConnection1 = settingsOnlyConnection.get();
    } else {
        serialLink = static_cast<TSerialControllerLink*>(&line);
        ModbusConnection1 = serialLink->connection();
        // The client's own count of failed attempts in a row (retries included).
        serialLink->client()->SetMaxConsecutiveTimeouts(TReplyWatchdog::limit - 1);
        serialLink->client()->OnConsecutiveTimeoutLimitExceed = [this](TModbusClient*) {
            ErrorReport::guard([this] { session->markSilent(); });
        };
    }
    ModbusConnection1->setObjectName(QStringLiteral("ModbusConnection1"));
    // The line as the settings file has it, set as the settings dialog sets it.
    applySerialSettings();
    ModbusConnection1->SetStrictFrameEnd(fileStrictFrameEnd);
    ModbusConnection1->SetEchoQueryBeforeReply(fileEchoQuery);

    ownLink->setFrameBus(&frameBus);
    ownLink->onStateChanged = [this](TLinkOpenState openState) {
        ErrorReport::guard([this, openState] { linkStateChanged(openState); });
    };
    ownLink->onReadDone = [this](std::uint8_t unit, std::uint16_t first, std::uint16_t, const TLinkOutcome& outcome) {
        ErrorReport::guard([&] { session->take(unit, first, outcome); });
    };
    // The session has counted the miss; the parameter page's flow hears of it too.
    ownLink->onReadFailed = [this](std::uint8_t) { ErrorReport::guard([this] { editor->readMissed(); }); };
    // A write's outcome counts only while the link that carried it is open:
    // those still waiting when it closed are forgotten with it.
    ownLink->onWriteFailed = [this](const TWriteFailure& f) {
        if (state().linkOpen)
            writeFailed(f);
    };
    ownLink->onWriteConfirmed = [this](TWritePurpose p) {
        if (state().linkOpen)
            writeConfirmed(p);
    };
}

void TForm1::linkStateChanged(TLinkOpenState openState)
{
    switch (openState) {
    case TLinkOpenState::open:
        linkOpened();
        break;
    case TLinkOpenState::closed:
        if (state().linkOpen)
            linkClosed();
        break;
    case TLinkOpenState::failed: {
        // The panel stays, in its off-line look: an empty window would say nothing.
        if (state().linkOpen)
            linkClosed();
        // A port that would not open is reported where it was opened.
        if (!tcpLink)
            break;
        const TLinkFailure failure = ownLink->failure();
        emit linkFailed(failure);
        // Shown after the socket's own handling has finished.
        QTimer::singleShot(0, this, [message = TGatewayConnection::message(failure)] { ErrorReport::show(message); });
        break;
    }
    case TLinkOpenState::opening:
    case TLinkOpenState::closing:
        break;
    }
}

void TForm1::applySerialSettings()
{
    ModbusConnection1->SetPort(serial.port);
    ModbusConnection1->SetBaudRate(static_cast<TBaudRate>(serial.baudRate));
    ModbusConnection1->SetParity(static_cast<TParityScheme>(serial.parity));
    ModbusConnection1->SetFlowControl(static_cast<TFlowControl>(serial.flowControl));
}

void TForm1::takeSerialSettings()
{
    // A unit of the registry brings its own line, from the registry: the
    // settings file keeps the line it had.
    if (chosen && !chosen->link.isTcp())
        return;
    // A port named on the command line is for this run only; the file keeps its
    // own unless the user chose another in the settings dialog.
    const QString port = ModbusConnection1->Port();
    serial.port = !options.serialPort.isEmpty() && port == options.serialPort ? filePort : port;
    serial.baudRate = ModbusConnection1->BaudRate();
    serial.parity = ModbusConnection1->Parity();
    serial.flowControl = ModbusConnection1->FlowControl();
}

void TForm1::buildTimers()
{
    Timer3 = makeNamedTimer(this, "Timer3", options.pollIntervalMs);
    Timer6 = makeNamedTimer(this, "Timer6", 1000);
    connect(Timer3, &QTimer::timeout, this, [this] { ErrorReport::guard([this] { Timer3Timer(); }); });
    connect(Timer6, &QTimer::timeout, this, [this] { ErrorReport::guard([this] { Timer6Timer(); }); });
}

void TForm1::leregistro()
{
    TIniFile file(settingsFilePath());
    QStringList problems;
    if (!file.load())
        problems.append(QStringLiteral("Não foi possível ler %1: %2").arg(file.path(), file.error()));
    serial = TSerialSettings::read(file, &problems);
    filePort = serial.port;
    if (!options.serialPort.isEmpty())
        serial.port = options.serialPort;
    fileStrictFrameEnd = TSerialSettings::readStrictFrameEnd(file);
    fileEchoQuery = TSerialSettings::readEchoQuery(file);
    if (!problems.isEmpty()) {
        const QString text = problems.join(u'\n');
        QTimer::singleShot(0, this, [text] { ErrorReport::show(text); });
    }
}

void TForm1::salvarRegistro()
{
    TIniFile file(settingsFilePath());
    // Keeps whatever else the file holds; an unreadable file is not overwritten.
    if (!file.load()) {
        ErrorReport::show(QStringLiteral("Não foi possível ler %1: %2").arg(file.path(), file.error()));
        return;
    }
    serial.write(file);
    // Written only when it differs, so a file that never had the key keeps its four.
    if (TSerialSettings::readStrictFrameEnd(file) != ModbusConnection1->StrictFrameEnd())
        TSerialSettings::writeStrictFrameEnd(file, ModbusConnection1->StrictFrameEnd());
    if (TSerialSettings::readEchoQuery(file) != ModbusConnection1->EchoQueryBeforeReply())
        TSerialSettings::writeEchoQuery(file, ModbusConnection1->EchoQueryBeforeReply());
    if (!file.save())
        ErrorReport::show(QStringLiteral("Não foi possível gravar %1: %2").arg(file.path(), file.error()));
}

void TForm1::setEchoQueryBeforeReply(bool on)
{
    // Taken by the worker from its next request on; kept in the file at once,
    // with the other serial settings as they stand, as closing would keep them.
    ModbusConnection1->SetEchoQueryBeforeReply(on);
    takeSerialSettings();
    salvarRegistro();
}

void TForm1::OcultarSheets(QTabWidget* pages)
{
    pages->tabBar()->hide();
    if (pages->count() > 0)
        pages->setCurrentIndex(0);
}

// ---------------------------------------------------------------- shutdown

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        QTimer::singleShot(0, this, [this] { ErrorReport::guard([this] { TWindowFit::apply(*this); }); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    ErrorReport::guard([this] { FormClose(); });
    event->accept();
}

void TForm1::FormClose()
{
    editor->stop();
    Timer3->stop();
    // The connection goes at once: the window is closing.
    ownLink->abort();
    takeSerialSettings();
    salvarRegistro();
}

void TForm1::Sair1Click()
{
    close();
}

// ---------------------------------------------------------------- connect, disconnect

void TForm1::Conectar1Click()
{
    if (replay)
        return;
    if (state().linkOpen) {
        ownLink->close();
        return;
    }
    // TCP: a second click while the gateway has not answered yet gives up.
    if (tcpLink)
        ownLink->open();
    else
        openSerialLink();
}

void TForm1::openSerialLink()
{
    ownLink->open();
    if (ownLink->openState() != TLinkOpenState::failed)
        return;
    // Shown while the settings dialog is open, so the user sees what to change.
    statusBar()->showMessage(ownLink->failure().detail);
    emit linkFailed(ownLink->failure());
    const bool confirmed = EditModbusConnection(*ModbusConnection1, QStringLiteral("Configurações Modbus"));
    statusBar()->clearMessage();
    if (!confirmed)
        return;
    if (!ModbusConnection1->Active())
        ownLink->open();
    if (ownLink->openState() != TLinkOpenState::failed) {
        state().displayPage = 1;
        return;
    }
    emit linkFailed(ownLink->failure());
    ErrorReport::show(QStringLiteral("Porta selecionada não pode ser aberta."), ownLink->failure().detail);
}

void TForm1::Sobre1Click()
{
    if (replay)
        return;
    if (options.mode == TLinkMode::Tcp)
        return;
    // The dialog's own opening: a port that will not open is reported as the
    // serial layer words it; the link follows the port either way.
    if (EditModbusConnection(*ModbusConnection1, QStringLiteral("Conexão Modbus RTU")) &&
        !ModbusConnection1->Active())
        ModbusConnection1->Open();
}

void TForm1::linkOpened()
{
    // Three polls and a time-out without a valid reply make the values old,
    // however few requests the held line let out meanwhile; a replay judges
    // by the recording window's own settings (none recorded: by the count).
    if (replay) {
        const TSessionFile::THeader& h = replay->contents().header;
        session->setSilentAfterMs(h.pollMs > 0 && h.timeoutMs > 0 ? TReplyWatchdog::silentAfterFor(h.pollMs, h.timeoutMs)
                                                                  : 0);
    } else {
        session->setSilentAfterMs(TReplyWatchdog::silentAfterFor(options.pollIntervalMs, replyTimeoutMs()));
    }
    session->linkOpened();
    showValuesOld(false);
    Conectar1->setText(QStringLiteral("Desconectar"));
    emit linkOpenChanged(true);
    // The first status request leaves now, not at the next tick.
    firstLiveAsked = false;
    pollAtOnce();
}

// A poll step now rather than at the next tick; Timer3 starts over so that the
// one-second cadence counts from it. Queued: the serial connection takes
// requests only once its opening (or the reply in hand) has finished.
void TForm1::pollAtOnce()
{
    QMetaObject::invokeMethod(this, [this] {
        ErrorReport::guard([this] {
            if (state().linkOpen && Timer3->isActive()) {
                Timer3->start();
                Timer3Timer();
            }
        });
    }, Qt::QueuedConnection);
}

void TForm1::linkClosed()
{
    // Writes still waiting for the controller's word can no longer get it.
    editor->linkClosed();
    session->linkClosed();
    ownLink->forgetPendingWrites();
    Conectar1->setText(QStringLiteral("Conectar"));
    r47->allLedsOff();
    LCD1->setLine1Txt(TFrontPanel::idleLine1);
    LCD2->setLine1Txt(TFrontPanel::idleLine2);
    showValuesOld(false);
    emit linkOpenChanged(false);
}

// ---------------------------------------------------------------- timers

void TForm1::Timer6Timer()
{
    // "Conectando..." lasts until the communication password is accepted (or
    // none is asked): the poll state leaves 1 with the first status reply.
    // A controller that answers every poll with an exception does answer: the
    // title says it refuses rather than that nothing comes.
    const QString phase = !state().linkOpen              ? QStringLiteral("Off line")
                          : session->refusedWith() != 0 ? QStringLiteral("Leitura recusada")
                          : session->valuesOld()        ? QStringLiteral("Sem resposta")
                          : !state().passwordAccepted   ? QStringLiteral("Conectando...")
                                                        : QStringLiteral("On line");
    // A replay shows what the technician's window said then; its own title
    // must never pass for a live link.
    setWindowTitle(captionBase + (replay ? QStringLiteral("(Reprodução: estava %1)").arg(phase)
                                         : QStringLiteral("(%1)").arg(phase)));
}

void TForm1::Timer3Timer()
{
    const bool pagesOpen = tab1->isVisible();
    // The registry's page holds no parameters to save.
    Salvar1->setEnabled(pagesOpen && tab1->currentWidget() != TabSheet3);
    Cadastrar1->setEnabled(!pagesOpen);
    // When the link went during a write, the page holds edits the controller may
    // not have: "Comunicação" lets the user connect again and retry "Ok".
    comunic1->menuAction()->setEnabled(!pagesOpen || (!state().linkOpen && editor->holdsUnconfirmedEdits()));
    Parametrizao1->setEnabled(!pagesOpen);
    Abrir1->setEnabled(!pagesOpen);

    // A failed poll step is simply tried again on the next tick.
    try {
        session->pollStep(controller());
    } catch (...) {
    }
}

// ---------------------------------------------------------------- parameter page

void TForm1::Timer2Timer() { editor->Timer2Timer(); }
void TForm1::Parametrizao1Click() { editor->Parametrizao1Click(); }
void TForm1::Button4Click() { editor->Button4Click(); }
void TForm1::Button5Click() { editor->Button5Click(); }
void TForm1::Button10Click() { editor->Button10Click(); }
void TForm1::Button11Click() { editor->Button11Click(); }
void TForm1::Timer5Timer() { editor->Timer5Timer(); }
void TForm1::Timer7Timer() { editor->Timer7Timer(); }
void TForm1::Abrir1Click() { editor->Abrir1Click(); }
void TForm1::Salvar1Click() { editor->Salvar1Click(); }

int TForm1::replyTimeoutMs() const
{
    return controller().replyTimeoutMs();
}

// The parameter page's writes are followed by its editor until the controller
// shows them; a key that did not arrive shows on the panel itself.
void TForm1::writeFailed(const TWriteFailure& failure)
{
    ErrorReport::guard([&] { editor->writeFailed(failure); });
}

void TForm1::writeConfirmed(TWritePurpose purpose)
{
    ErrorReport::guard([&] { editor->writeConfirmed(purpose); });
}

void TForm1::readBackArrived(std::uint8_t block)
{
    editor->readBackArrived(block);
}

// ---------------------------------------------------------------- the link in force, the replay

TControllerLink& TForm1::controller() const
{
    if (linkOverride)
        return *linkOverride;
    return *ownLink;
}

void TForm1::replayRestart()
{
    linkClosed();
    linkOpened();
}

void TForm1::pollStatusAgain()
{
    if (state().linkOpen && state().pollState == TPollState::live)
        state().pollState = TPollState::statusWithoutCode;
}

// ---------------------------------------------------------------- poll consequences

void TForm1::startParameterDecode()
{
    // A replayed parameter block is kept in the parameter copy, but the page
    // (and its password) is the technician's, not the replay's.
    if (replay)
        return;
    editor->startDecode();
}

void TForm1::checkCommunicationPassword()
{
    // The technician's window got past the password, or the recording would
    // have ended; the replay takes it as accepted and asks nothing.
    if (replay) {
        state().passwordAccepted = true;
        return;
    }
    const TCommunicationPasswordCheck::TStep step = session->passwordCheck().check();
    if (step.showRequestLines) {
        LCD1->setLine1Txt(TCommunicationPasswordCheck::requestLine1);
        LCD2->setLine1Txt(TCommunicationPasswordCheck::requestLine2);
    }
    if (step.action == TCommunicationPasswordCheck::TAction::showPrompt) {
        // Shown from the event loop rather than from inside the reply handler:
        // the socket announces no more data while its read handler is running,
        // and replies must go on arriving while the dialog is open.
        QMetaObject::invokeMethod(this, [this] { ErrorReport::guard([this] { showCommunicationPrompt(); }); },
                                  Qt::QueuedConnection);
        return;
    }
    finishPasswordStep(step);
}

void TForm1::showCommunicationPrompt()
{
    // The unit's password kept in the keyring answers for the technician, but
    // only when it is the one the controller asks for: a stale one is never
    // sent, and the dialog asks as it always did.
    if (state().linkOpen) {
        if (const std::optional<QString> kept = rememberedPassword()) {
            const std::optional<std::uint16_t> code = TPasswordCodes::testa_senha(*kept);
            if (code && *code == state().communicationCode()) {
                finishPasswordStep(session->passwordCheck().answered(code));
                return;
            }
        }
    }
    if (state().linkOpen)
        AboutBox1->exec();
    // A link that closed meanwhile makes the answer void; the check knows.
    finishPasswordStep(session->passwordCheck().answered(state().linkOpen ? AboutBox1->answer() : std::nullopt));
}

void TForm1::finishPasswordStep(const TCommunicationPasswordCheck::TStep& step)
{
    if (step.action != TCommunicationPasswordCheck::TAction::closeLink) {
        // The first live values are asked for as soon as the status reply and
        // the password allow, not a second later.
        // Looked at again once the whole reply is stored: a serial reply comes
        // register by register, and its last word may still ask for a password.
        if (state().passwordAccepted && !state().liveBlock && !firstLiveAsked) {
            QMetaObject::invokeMethod(this, [this] {
                if (state().passwordAccepted && !state().liveBlock && !firstLiveAsked) {
                    firstLiveAsked = true;
                    pollAtOnce();
                }
            }, Qt::QueuedConnection);
        }
        return;
    }
    closeLink();
    if (step.showWrongPasswordNotice)
        ErrorReport::show(TCommunicationPasswordCheck::wrongPasswordMessage);
}

void TForm1::closeLink()
{
    ownLink->close();
}

void TForm1::applyPanelVariant(std::uint16_t modelCode)
{
    // Every status reply names the model; only a change moves the panel, so a
    // status read while the page is open leaves its controls as they are.
    if (modelCode == panelModelCode)
        return;
    if (modelCode == 2)
        R47PMO();
    else if (modelCode == 4)
        R47Solvane();
}

// ---------------------------------------------------------------- front panel

void TForm1::R47PMO()
{
    panelModelCode = 2;
    r47->R47PMO();
    TabSheet1->applyVariant(false);
}

void TForm1::R47Solvane()
{
    panelModelCode = 4;
    r47->R47Solvane();
    TabSheet1->applyVariant(true);
}

void TForm1::Display(std::uint8_t page, bool blank)
{
    r47->show();
    TabSheet1->hideSynchronism();
    Panel1->hide();
    const TDisplayFlags flags{state().linkOpen, state().passwordAccepted, state().liveBlock};
    const TDisplayLines out = display.display(state().image, state().statusCopy, flags, modeCode, page, blank,
                                              TValueIndicator::systemDecimalSeparator());
    if (out.blankFirst) {
        LCD1->setLine1Txt(QString(20, u' '));
        LCD2->setLine1Txt(QString(20, u' '));
    }
    if (out.line1)
        LCD1->setLine1Txt(*out.line1);
    if (out.line2)
        LCD2->setLine1Txt(*out.line2);
    LCD5->setLine1Txt(out.maintenanceTitle);
    LCD6->setLine1Txt(out.maintenanceLine);
}

void TForm1::LedRel()
{
    const TLedDecodeResult leds = TLedDecode::decode(state().reg(R::ledWord), modeCode);
    modeCode = leds.modeCode;
    r47->setLeds(leds.leds);
    Display(state().displayPage, true);
}

bool TForm1::newtec(std::uint8_t code)
{
    if (!state().linkOpen)
        return false;
    controller().writeSingleRegister(R::keyCode, code, TWritePurpose::key);
    return false;
}

void TForm1::changePage(std::uint8_t page)
{
    state().displayPage = page;
    if (state().linkOpen)
        Display(state().displayPage, true);
}

void TForm1::Image5Click()
{
    changePage(TDisplayDecode::nextPage(state().displayPage));
}

void TForm1::Image9Click()
{
    changePage(TDisplayDecode::previousPage(state().displayPage));
}

// ---------------------------------------------------------------- reply watchdog

void TForm1::pollChanged(TReplyWatchdog::TChange change)
{
    if (change == TReplyWatchdog::TChange::none)
        return;
    showValuesOld(change == TReplyWatchdog::TChange::wentSilent);
    Timer6Timer();
}

void TForm1::showValuesOld(bool old)
{
    r47->setValuesOld(old);
    if (old)
        statusBar()->showMessage(TReplyWatchdog::oldValuesMessage(session->lastValidReply(), session->refusedWith()));
    else
        statusBar()->clearMessage();
    emit valuesOldChanged(old);
}

// ---------------------------------------------------------------- generator units

const TUnitRegistry& TForm1::unitRegistry() const
{
    return units->registry();
}

void TForm1::setPasswordVault(std::unique_ptr<TPasswordVault> vault)
{
    units->setPasswordVault(std::move(vault));
}

std::optional<QString> TForm1::rememberedPassword() const
{
    return chosen ? units->password(chosen->name) : std::nullopt;
}

void TForm1::Cadastrar1Click()
{
    units->Cadastrar1Click();
}

void TForm1::Selecionar1Click()
{
    units->Selecionar1Click();
}

void TForm1::VisaoGeral1Click()
{
    units->VisaoGeral1Click();
}

TFleetMonitor& TForm1::fleetMonitor()
{
    return units->fleetMonitor();
}

// "Conectar" of the units panel. Without registered units it is the menu's
// "Conectar", as it always was; with them it connects to the unit chosen (or,
// connected to that unit already, disconnects).
void TForm1::Button2Click()
{
    const std::optional<TRegistryUnit> unit = units->panelChoice();
    if (!unit || (state().linkOpen && chosen && chosen->name == unit->name)) {
        Conectar1Click();
        return;
    }
    connectToUnit(*unit);
}

// The panel on this unit of the registry: its line and its address, connected.
void TForm1::connectToUnit(const TRegistryUnit& unit)
{
    if (state().linkOpen && chosen && chosen->name == unit.name)
        return; // on it already
    QString error;
    const std::optional<TChosenUnit> choice = TChosenUnit::choose(
        unit, tcpLink ? TLinkDescription::TTransport::tcp : TLinkDescription::TTransport::serial, &error);
    if (!choice) {
        ErrorReport::show(error);
        return;
    }
    useUnit(*choice);
    Conectar1Click();
}

void TForm1::useUnit(const TChosenUnit& unit)
{
    if (replay)
        return;
    // The link closes at once; its closing runs the window's link-closed steps.
    ownLink->abort();
    if (state().linkOpen)
        linkClosed();
    chosen = unit;
    if (tcpLink) {
        releaseLink();
        buildLink();
    } else {
        // The serial link follows its connection, which the tools and the
        // settings dialog share: the line is set on it as the dialog would.
        TSerialLineLink::applyTo(unit.link, *ModbusConnection1);
        serialLink->client()->SetServerAddress(unit.link.unit);
        buildSession(unit.link.unit);
        // The unit's port is for this run; the settings file keeps its own.
        options.serialPort = unit.link.serialPort;
    }
    units->chose(unit);
}
