#pragma once
// "Ferramentas / Diagnóstico": the link's finding in words, what to check, and
// its counters since it opened. Shows a TLinkDiagnostics; refresh() when it
// changed.
#include <QDialog>

class QLabel;
class TLinkDiagnostics;

class TDiagnosticsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDiagnosticsDialog(const TLinkDiagnostics& diagnostics, QWidget* parent = nullptr);

    void refresh();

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
};
