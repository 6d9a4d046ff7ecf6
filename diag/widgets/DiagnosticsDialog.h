#pragma once
// "Ferramentas / Diagnóstico": the link's finding in words, what to check, and
// its counters since it opened. Shows a TLinkDiagnostics; refresh() when it
// changed. An echo the serial link is not set up for has its remedy here as a
// button.
#include <QDialog>

class QLabel;
class QPushButton;
class TLinkDiagnostics;

class TDiagnosticsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDiagnosticsDialog(const TLinkDiagnostics& diagnostics, QWidget* parent = nullptr);

    void refresh();
    // The echo setting was switched on as asked: said until the link shows it.
    void echoSettingApplied();
    // Whether the button may be offered at all (not in a replay: the setting is the recording's).
    void setEchoSettingOffered(bool offered) { m_echoOffered = offered; }

signals:
    // "Ligar Echo Query Before Reply" was clicked.
    void echoSettingRequested();

private:
    const TLinkDiagnostics& m_diagnostics;
    QLabel* m_summary = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_checks = nullptr;
    QLabel* m_requests = nullptr;
    QLabel* m_replies = nullptr;
    QLabel* m_timeouts = nullptr;
    QLabel* m_crcErrors = nullptr;
    QLabel* m_exceptions = nullptr;
    QLabel* m_invalid = nullptr;
    QLabel* m_otherUnit = nullptr;
    QLabel* m_late = nullptr;
    QLabel* m_echoNote = nullptr;
    QPushButton* m_echoOn = nullptr;
    bool m_echoApplied = false;
    bool m_echoOffered = true;
};
