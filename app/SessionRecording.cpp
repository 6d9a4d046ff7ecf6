/*
 * Runs the session recorder from a single menu action. toggle either stops a running recording or
 * asks for a file and hands it to start. start fills the file header from the window's link
 * settings, starts the recorder, asks the poll for the status block again and shows a status-bar
 * indicator. stop and a recorder failure both end in showStopped, which restores the action's text
 * and hides the indicator.
 */
#include "app/SessionRecording.h"

#include "app/ErrorReport.h"
#include "diag/SessionRecorder.h"
#include "link/ControllerRegisters.h"
#include "modbus/ModbusConnection.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

TSessionRecording::TSessionRecording(TParts parts, QAction* action, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_action(action), m_recorder(new TSessionRecorder(m_parts.frames, this))
{
    // On a recorder failure the action text and the indicator are reset at once; only the message
    // waits for the event loop.
    m_recorder->onFailed = [this](const QString& text) {
        showStopped();
        // Told from the event loop: the failure may be found inside a frame's delivery.
        QMetaObject::invokeMethod(this, [text] { ErrorReport::show(text); }, Qt::QueuedConnection);
    };
}

TSessionRecording::~TSessionRecording()
{
    // The handler is cleared before stopping, so nothing the recorder does while it stops can
    // reach back into this object as it is destroyed.
    m_recorder->onFailed = nullptr;
    m_recorder->stop();
}

QString TSessionRecording::defaultFileName()
{
    // The time part has no separators, so a start at 14:05:09 gives "140509" in the name; the
    // suffix is the session file's own.
    return QStringLiteral("sessao-%1.%2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")), TSessionFile::suffix);
}

bool TSessionRecording::recording() const
{
    return m_recorder->recording();
}

void TSessionRecording::toggle()
{
    if (recording()) {
        stop();
        return;
    }
    QFileDialog dialog(m_parts.window, QStringLiteral("Gravar sessão"));
    dialog.setObjectName(QStringLiteral("RecordSessionDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Sessões gravadas R47 (*.%1)").arg(TSessionFile::suffix));
    dialog.setDefaultSuffix(TSessionFile::suffix);
    dialog.selectFile(defaultFileName());
    // A cancelled dialog, or one accepted with no file chosen, starts nothing and changes nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    start(dialog.selectedFiles().constFirst());
}

bool TSessionRecording::start(const QString& path)
{
    TSessionFile::THeader header;
    header.link = m_parts.linkMode == TLinkMode::Tcp ? TSessionFile::TLink::tcp : TSessionFile::TLink::serial;
    // Framing is ASCII only for a serial link in ASCII mode; a TCP link is always recorded as RTU.
    header.framing = header.link == TSessionFile::TLink::serial && m_parts.serial.TransmissionMode() == tmASCII
                         ? TFraming::ascii
                         : TFraming::rtu;
    header.unit = ControllerRegisters::serverAddress;
    header.echoQuery = m_parts.serial.EchoQueryBeforeReply();
    header.pollMs = m_parts.pollIntervalMs;
    header.timeoutMs = m_parts.replyTimeoutMs();
    header.startMs = QDateTime::currentMSecsSinceEpoch();
    header.program = QStringLiteral(R47_VERSION);
    const QString error = m_recorder->start(path, header);
    // After a failed start none of the changes below happen, so the action keeps its "Gravar
    // sessão..." text.
    if (!error.isEmpty()) {
        ErrorReport::show(error);
        return false;
    }
    // A recording that starts on an open link begins with the status block,
    // so its replay starts from a known state rather than mid-poll.
    m_parts.pollStatusAgain();
    m_action->setText(QStringLiteral("Parar gravação"));
    // The indicator label is made on the first successful start and reused by later recordings
    // through show and hide.
    if (!m_indicator) {
        m_indicator = new QLabel(m_parts.window);
        m_indicator->setObjectName(QStringLiteral("RecordingIndicator"));
        m_indicator->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
        m_parts.window->statusBar()->addPermanentWidget(m_indicator);
    }
    m_indicator->setText(QStringLiteral("● Gravando sessão: %1").arg(QFileInfo(path).fileName()));
    m_indicator->setToolTip(QDir::toNativeSeparators(path));
    m_indicator->show();
    return true;
}

void TSessionRecording::stop()
{
    m_recorder->stop();
    showStopped();
}

void TSessionRecording::showStopped()
{
    m_action->setText(QStringLiteral("Gravar sessão..."));
    if (m_indicator)
        m_indicator->hide();
}
