/*
 * Owns a TLinkDiagnostics and feeds it the bus's frames while a link is open, along with the
 * window's reports of opens, closes, failures and stale values. After each event, changed() shows
 * the summary in a red label on the status bar while the diagnostics report a fault, and hides the
 * label otherwise. The dialog is made on the first showDialog() over the same diagnostics and is
 * deleted with this object. While the dialog is visible, a single-shot timer refreshes it at most
 * once per refreshMs, however many frames arrive.
 */
#include "diag/widgets/DiagnosticsStatus.h"

#include "diag/widgets/DiagnosticsDialog.h"
#include "link/FrameBus.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

TDiagnosticsStatus::TDiagnosticsStatus(TFrameBus& bus, QStatusBar* bar, std::uint8_t unit, bool tcp, QWidget* parent)
    : QObject(parent), m_bus(bus), m_diagnostics(unit, tcp), m_parent(parent)
{
    m_label = new QLabel(bar);
    m_label->setObjectName(QStringLiteral("diagnosticsStatus"));
    m_label->setStyleSheet(QStringLiteral("color: #a01010;"));
    // A long finding is cut rather than widening the window, whose size is fixed.
    m_label->setMinimumWidth(1);
    m_label->hide();
    bar->addPermanentWidget(m_label);
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(refreshMs);
    connect(m_refresh, &QTimer::timeout, this, [this] {
        if (m_dialog && m_dialog->isVisible())
            m_dialog->refresh();
    });
}

TDiagnosticsStatus::~TDiagnosticsStatus()
{
    delete m_dialog; // it shows this object's diagnostics
    // A ticket of 0 means there is no subscription.
    if (m_ticket != 0)
        m_bus.unsubscribe(m_ticket);
}

QString TDiagnosticsStatus::statusText() const
{
    return m_label->text();
}

void TDiagnosticsStatus::showDialog()
{
    if (!m_dialog) {
        m_dialog = new TDiagnosticsDialog(m_diagnostics, m_parent);
        // Without a switchEchoOn callback the button is never offered. The dialog keeps the value
        // it gets here, so the callback has to be set before the first showDialog().
        m_dialog->setEchoSettingOffered(static_cast<bool>(switchEchoOn));
        connect(m_dialog, &TDiagnosticsDialog::echoSettingRequested, this, [this] {
            if (!switchEchoOn)
                return;
            switchEchoOn();
            // Without an echoExpected callback, the diagnostics are told that an echo is now
            // expected.
            m_diagnostics.setEchoExpected(echoExpected ? echoExpected() : true);
            m_dialog->echoSettingApplied();
        });
    }
    m_dialog->refresh();
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void TDiagnosticsStatus::linkOpenChanged(bool open)
{
    if (open) {
        m_diagnostics.linkOpened();
        // Listens only while a link is open: nothing to diagnose otherwise.
        if (m_ticket == 0)
            m_ticket = m_bus.subscribe([this](const TFrameEvent& e) {
                // The callback is asked before each frame, so a change in the serial settings
                // counts from the next frame on.
                if (echoExpected)
                    m_diagnostics.setEchoExpected(echoExpected());
                m_diagnostics.frame(e);
                changed();
            });
    } else {
        m_diagnostics.linkClosed();
        if (m_ticket != 0)
            m_bus.unsubscribe(m_ticket);
        m_ticket = 0;
    }
    changed();
}

void TDiagnosticsStatus::linkFailed(const TLinkFailure& failure)
{
    m_diagnostics.failed(failure);
    changed();
}

void TDiagnosticsStatus::valuesOldChanged(bool old)
{
    m_diagnostics.valuesOld(old);
    changed();
}

void TDiagnosticsStatus::changed()
{
    // The label shows the summary only while fault() holds. The text is compared first, so an
    // unchanged line is not set again.
    const QString text = m_diagnostics.fault() ? m_diagnostics.summary() : QString();
    if (text != m_label->text()) {
        m_label->setText(text);
        m_label->setVisible(!text.isEmpty());
    }
    // The timer only starts when it is not already running, so a burst of frames within 250 ms
    // gives a single refresh.
    if (m_dialog && m_dialog->isVisible() && !m_refresh->isActive())
        m_refresh->start();
}
