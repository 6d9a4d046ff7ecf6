/*
 * Builds a dialog over a TLinkDiagnostics it holds by reference: a bold summary, an explanation, a
 * list of checks, an echo button with its note, and eight counters. The constructor lays the
 * labels out once and then calls refresh(), which rewrites each label from the diagnostics every
 * time it runs; the owner calls it again when they change. The echo button only emits
 * echoSettingRequested. The owner then calls echoSettingApplied(), which sets a flag that keeps
 * the button hidden and the note shown until refresh() sees neither an offer of the setting nor an
 * echo-before-reply finding.
 */
#include "diag/widgets/DiagnosticsDialog.h"

#include "diag/LinkDiagnostics.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDiagnosticsDialog::TDiagnosticsDialog(const TLinkDiagnostics& diagnostics, QWidget* parent)
    : QDialog(parent), m_diagnostics(diagnostics)
{
    setObjectName(QStringLiteral("DiagnosticsDialog"));
    setWindowTitle(QStringLiteral("Diagnóstico da comunicação"));
    auto* column = new QVBoxLayout(this);
    // Each label is a child of the dialog, wraps long text and can be selected with the mouse for
    // copying. The object name is what findChild() looks for.
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    m_summary = label("diagnosticsSummary");
    QFont bold = m_summary->font();
    bold.setBold(true);
    // The summary is 1.15 times the font's point size, so a 9-point font becomes 10.35 points.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    m_summary->setFont(bold);
    m_explanation = label("diagnosticsExplanation");
    m_checks = label("diagnosticsChecks");
    // This label is rich text so that refresh() can give it a bulleted list. Each check is
    // HTML-escaped there, so only the list's own tags are markup.
    m_checks->setTextFormat(Qt::RichText);
    column->addWidget(m_summary);
    column->addWidget(m_explanation);
    auto* checkBox = new QGroupBox(QStringLiteral("O que verificar"), this);
    auto* checkLayout = new QVBoxLayout(checkBox);
    checkLayout->addWidget(m_checks);
    // The button's parent is the group box, so it sits under the checks.
    m_echoOn = new QPushButton(QStringLiteral("Ligar \"Echo Query Before Reply\""), checkBox);
    m_echoOn->setObjectName(QStringLiteral("diagnosticsEchoOn"));
    // It stays hidden until refresh() finds every condition for offering it.
    m_echoOn->hide();
    // The click is only forwarded; nothing changes here until the owner calls
    // echoSettingApplied().
    connect(m_echoOn, &QPushButton::clicked, this, &TDiagnosticsDialog::echoSettingRequested);
    checkLayout->addWidget(m_echoOn, 0, Qt::AlignLeft);
    m_echoNote = label("diagnosticsEchoNote");
    // The note has no text until echoSettingApplied() sets it.
    m_echoNote->hide();
    checkLayout->addWidget(m_echoNote);
    column->addWidget(checkBox);

    auto* countBox = new QGroupBox(QStringLiteral("Desde que a ligação abriu"), this);
    auto* form = new QFormLayout(countBox);
    m_requests = label("diagnosticsRequests");
    m_replies = label("diagnosticsReplies");
    m_timeouts = label("diagnosticsTimeouts");
    m_crcErrors = label("diagnosticsCrcErrors");
    m_exceptions = label("diagnosticsExceptions");
    m_invalid = label("diagnosticsInvalid");
    m_otherUnit = label("diagnosticsOtherUnit");
    m_late = label("diagnosticsLate");
    // One row per outcome of a request, so that the rows under "Pedidos" add up to it.
    form->addRow(QStringLiteral("Pedidos:"), m_requests);
    form->addRow(QStringLiteral("Respostas válidas:"), m_replies);
    form->addRow(QStringLiteral("Exceções:"), m_exceptions);
    form->addRow(QStringLiteral("Quadros inválidos (eco, incompletos, sem quadro):"), m_invalid);
    form->addRow(QStringLiteral("Erros de CRC/LRC:"), m_crcErrors);
    form->addRow(QStringLiteral("Respostas de outra unidade:"), m_otherUnit);
    form->addRow(QStringLiteral("Sem resposta (tempo esgotado):"), m_timeouts);
    form->addRow(QStringLiteral("Respostas atrasadas (depois do tempo esgotado):"), m_late);
    column->addWidget(countBox);

    auto* buttons = new QDialogButtonBox(this);
    // With RejectRole the button emits the box's rejected signal, which is connected to close().
    // The dialog is hidden, not destroyed, and can be shown again.
    QPushButton* closeButton = buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("diagnosticsClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    column->addWidget(buttons);
    setMinimumWidth(520);
    // Fills every label at once, so the dialog never opens empty.
    refresh();
}

void TDiagnosticsDialog::refresh()
{
    const TLinkDiagnostics& d = m_diagnostics;
    const QString summary = d.summary();
    // An empty summary still gives the label a line of its own.
    m_summary->setText(summary.isEmpty() ? QStringLiteral("Nada a relatar") : summary);
    m_explanation->setText(d.explanation());
    const QStringList checks = d.checks();
    if (checks.isEmpty()) {
        m_checks->setText(QStringLiteral("Nada."));
    } else {
        // The negative left margin pulls the bulleted list 20 pixels back toward the box's edge.
        QString html = QStringLiteral("<ul style=\"margin-left: -20px\">");
        for (const QString& c : checks)
            html += QStringLiteral("<li>%1</li>").arg(c.toHtmlEscaped());
        m_checks->setText(html + QStringLiteral("</ul>"));
    }
    const TLinkDiagnostics::TCounters& c = d.counters();
    m_requests->setText(QString::number(c.requests));
    m_replies->setText(QString::number(c.replies));
    m_timeouts->setText(QString::number(c.timeouts));
    m_crcErrors->setText(QString::number(c.crcErrors));
    m_exceptions->setText(QString::number(c.exceptions));
    m_invalid->setText(QString::number(c.invalid));
    m_otherUnit->setText(QString::number(c.otherUnit));
    m_late->setText(QString::number(c.late));
    const bool offer = d.offersEchoSetting();
    // The applied flag is cleared only once the diagnostics neither offer the setting nor find an
    // echo before the reply.
    if (!offer && d.finding() != TLinkDiagnostics::TFinding::echoBeforeReply)
        m_echoApplied = false; // the link shows the setting's effect now
    // The button needs all four conditions. The owner must allow it, the diagnostics must offer
    // it, it must not have just been applied, and the link must not already expect an echo. For
    // example, allowed, offered, not applied and no echo expected means it is shown.
    m_echoOn->setVisible(m_echoOffered && offer && !m_echoApplied && !d.echoExpected());
    m_echoNote->setVisible(m_echoApplied);
}

void TDiagnosticsDialog::echoSettingApplied()
{
    // The flag must be set before refresh(), so that the refresh hides the button and shows the
    // note.
    m_echoApplied = true;
    m_echoNote->setText(QStringLiteral("\"Echo Query Before Reply\" ligado e guardado nas configurações: o eco é "
                                       "descartado a partir do próximo pedido."));
    refresh();
}
