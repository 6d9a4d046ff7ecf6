#include "app/WindowTools.h"

#include "app/ErrorReport.h"
#include "app/SessionRecording.h"
#include "app/WindowFit.h"

#include "diag/TrendFeed.h"
#include "diag/TrendTitle.h"
#include "diag/widgets/TrendView.h"
#include "diag/widgets/DiagnosticsStatus.h"
#include "diag/widgets/TrafficMonitor.h"
#include "files/InputFile.h"
#include "config/SerialSettings.h"
#include "link/ControllerRegisters.h"
#include "link/LinkFailure.h"
#include "link/LinkState.h"
#include "modbus/ModbusConnection.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>

TWindowTools::TWindowTools(TParts parts, QMenu* menu)
    : QObject(parts.window), m_parts(std::move(parts)), m_menu(menu)
{
    const auto item = [this](const char* name, const QString& caption) {
        QAction* a = m_menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_traffic = item("Trafego1", QStringLiteral("Tráfego"));
    m_record = item("GravarSessao1", QStringLiteral("Gravar sessão..."));
    m_trends = item("Tendencias1", QStringLiteral("Tendências"));
    m_diagnostics = item("Diagnostico1", QStringLiteral("Diagnóstico"));
    for (QAction* a : {m_traffic, m_record, m_trends, m_diagnostics})
        a->setEnabled(false);

    buildTrends();
    buildRecording();
    buildTrafficAndDiagnostics();
}

// ---------------------------------------------------------------- trends

void TWindowTools::buildTrends()
{
    // The buffer fills from the start, view open or not: a technician who opens
    // it after a fault sees the minutes before it. Per poll that costs a request
    // frame parsed and a 64-byte sample appended.
    m_trendFeed = new TTrendFeed(m_parts.frames, m_parts.link, this);
    m_trends->setEnabled(true);
    connect(m_trends, &QAction::triggered, this, [this] {
        ErrorReport::guard([&] {
            auto* view = m_parts.window->findChild<TTrendView*>(QStringLiteral("TrendView"));
            if (!view) {
                view = new TTrendView(m_trendFeed->buffer(), m_parts.window);
                view->setGuard(ErrorReport::guard);
                view->setController([this] { return controllerText(); });
                connect(m_trendFeed, &TTrendFeed::sampled, view, &TTrendView::samplesChanged);
                connect(view, &TTrendView::failed, view, [](const QString& message) { ErrorReport::show(message); });
            }
            view->show();
            view->raise();
            view->activateWindow();
        });
    });
}

// The controller as the window knows it, for the trends' picture: the model
// its panel shows, where the link reaches it, and its Modbus address.
QString TWindowTools::controllerText() const
{
    const TLinkOptions& options = m_parts.options;
    if (const TSessionFile::THeader* replayed = m_parts.replayHeader())
        return TTrendTitle::controller(m_parts.modelName(),
                                       QStringLiteral("reprodução de %1").arg(QFileInfo(options.replayPath).fileName()),
                                       replayed->unit);
    const QString link = options.mode == TLinkMode::Tcp
        ? QStringLiteral("gateway %1:%2").arg(options.tcpHost).arg(options.tcpPort)
        : QStringLiteral("porta %1").arg(m_parts.serial.port);
    return TTrendTitle::controller(m_parts.modelName(), link, ControllerRegisters::serverAddress);
}

// ---------------------------------------------------------------- session recording and replay

void TWindowTools::buildRecording()
{
    m_recording = new TSessionRecording({m_parts.frames, m_parts.window, m_parts.options.mode,
                                         m_parts.options.pollIntervalMs, m_parts.serialMaster, m_parts.replyTimeoutMs,
                                         m_parts.pollStatusAgain},
                                        m_record, this);
    m_record->setEnabled(true);
    connect(m_record, &QAction::triggered, this, [this] { ErrorReport::guard([this] { m_recording->toggle(); }); });
    // A replay needs a window with no link: it opens in a window of its own.
    m_replay = new QAction(QStringLiteral("Reproduzir sessão..."), this);
    m_replay->setObjectName(QStringLiteral("ReproduzirSessao1"));
    m_menu->insertAction(m_trends, m_replay);
    connect(m_replay, &QAction::triggered, this, [this] { ErrorReport::guard([this] { openReplay(); }); });
}

void TWindowTools::openReplay()
{
    const QString path = QFileDialog::getOpenFileName(
        m_parts.window, QStringLiteral("Reproduzir sessão"), QString(),
        QStringLiteral("Sessões gravadas R47 (*.r47s);;Todos os arquivos (*)"), nullptr,
        QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    // A replay program that cannot open its file ends before it shows a
    // window, so the reason is given here, before it is started.
    TInputFile recording(path);
    if (!recording.open()) {
        ErrorReport::show(
            QStringLiteral("Não foi possível abrir o arquivo %1: %2.").arg(path, recording.failure().reason()));
        return;
    }
    recording.close();
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("--replay"), path}))
        ErrorReport::show(QStringLiteral("Não foi possível abrir a janela de reprodução."));
}

// ---------------------------------------------------------------- traffic monitor and link diagnostics

void TWindowTools::buildTrafficAndDiagnostics()
{
    // It captures from the start, shown or not. It starts floating; docked
    // under the panel or beside it, the window takes the screen's room and
    // the panel scrolls above the monitor's draggable edge.
    m_trafficMonitor = new TTrafficMonitor(m_parts.frames, m_parts.window);
    m_trafficMonitor->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::RightDockWidgetArea);
    m_parts.window->addDockWidget(Qt::BottomDockWidgetArea, m_trafficMonitor);
    m_trafficMonitor->setFloating(true);
    m_trafficMonitor->hide();
    QAction* toggle = m_trafficMonitor->toggleViewAction();
    m_traffic->setCheckable(true);
    m_traffic->setEnabled(true);
    connect(m_traffic, &QAction::triggered, this, [this](bool on) {
        ErrorReport::guard([&] { m_trafficMonitor->setVisible(on); });
    });
    connect(toggle, &QAction::toggled, m_traffic, &QAction::setChecked);
    connect(m_trafficMonitor, &TTrafficMonitor::saveFailed, this, [](const QString& text) { ErrorReport::show(text); });
    // Docked, the window grows by the monitor as far as its screen allows;
    // floating or closed, it goes back to its panel's size.
    const auto fitWindow = [this] {
        QTimer::singleShot(0, m_parts.window, [this] { ErrorReport::guard([this] { TWindowFit::apply(*m_parts.window); }); });
    };
    connect(m_trafficMonitor, &QDockWidget::topLevelChanged, this, fitWindow);
    connect(m_trafficMonitor, &QDockWidget::visibilityChanged, this, fitWindow);

    const bool tcp = m_parts.options.mode == TLinkMode::Tcp;
    m_diagnosticsStatus = new TDiagnosticsStatus(m_parts.frames, m_parts.window->statusBar(),
                                                 ControllerRegisters::serverAddress, tcp, m_parts.window);
    // A raw RTU gateway's replies are found after an echo on its line; the
    // serial master takes them only with its echo setting on.
    m_diagnosticsStatus->echoExpected = [this, tcp] {
        if (const TSessionFile::THeader* replayed = m_parts.replayHeader())
            return replayed->link == TSessionFile::TLink::tcp || replayed->echoQuery;
        return tcp || m_parts.serialMaster.EchoQueryBeforeReply();
    };
    m_diagnosticsStatus->switchEchoOn = [this] {
        ErrorReport::guard([this] { m_parts.setEchoQueryBeforeReply(true); });
    };
    m_diagnostics->setEnabled(true);
    connect(m_diagnostics, &QAction::triggered, this, [this] {
        ErrorReport::guard([this] {
            // A replay shows the recording's setting; it has nothing to switch.
            if (m_parts.replayHeader())
                m_diagnosticsStatus->switchEchoOn = nullptr;
            m_diagnosticsStatus->showDialog();
        });
    });
}

// ---------------------------------------------------------------- what the window tells

void TWindowTools::registersStored()
{
    // A replay's samples come at the recorded interval, known once its file is read.
    const TSessionFile::THeader* replayed = m_parts.replayHeader();
    const int recorded = replayed ? replayed->pollMs : 0;
    m_trendFeed->setPollIntervalMs(recorded > 0 ? recorded : m_parts.options.pollIntervalMs);
    m_trendFeed->stored();
}

void TWindowTools::linkOpenChanged(bool open)
{
    // A link closed or gone silent breaks the trend lines there, even when
    // the next sample comes soon after (a quick reconnection).
    if (!open)
        m_trendFeed->interrupted();
    ErrorReport::guard([&] { m_diagnosticsStatus->linkOpenChanged(open); });
}

void TWindowTools::linkFailed(const TLinkFailure& failure)
{
    ErrorReport::guard([&] { m_diagnosticsStatus->linkFailed(failure); });
}

void TWindowTools::valuesOldChanged(bool old)
{
    if (old)
        m_trendFeed->interrupted();
    ErrorReport::guard([&] { m_diagnosticsStatus->valuesOldChanged(old); });
}

TWindowTools::~TWindowTools()
{
    // Traffic monitor and link diagnostics: off the window's frame bus before it goes.
    delete m_trafficMonitor;
    delete m_diagnosticsStatus;
}
