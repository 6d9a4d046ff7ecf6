#pragma once
// Keeps the link diagnostics fed while a link is open, says their finding in
// a short line at the side of the window's status bar when something is
// wrong, and opens the diagnostics dialog. The window hands in its frame bus
// and tells when its link opens, closes or fails.
#include "diag/LinkDiagnostics.h"

#include <QObject>

#include <functional>

class QLabel;
class QStatusBar;
class QTimer;
class QWidget;
class TDiagnosticsDialog;
class TFrameBus;

class TDiagnosticsStatus : public QObject {
    Q_OBJECT
public:
    // How often the open dialog's counters follow the link.
    static constexpr int refreshMs = 250;

    TDiagnosticsStatus(TFrameBus& bus, QStatusBar* bar, std::uint8_t unit, bool tcp, QWidget* parent);
    ~TDiagnosticsStatus() override;

    const TLinkDiagnostics& diagnostics() const { return m_diagnostics; }
    // The status bar's line: empty while nothing is wrong.
    QString statusText() const;
    TDiagnosticsDialog* dialog() const { return m_dialog; }
    void showDialog();

    void linkOpenChanged(bool open);
    void linkFailed(const TLinkFailure& failure);
    // The window's reply watchdog: the values went old, or came back.
    void valuesOldChanged(bool old);
    // Whether the link takes a reply after our request's echo, asked before
    // each frame (the serial settings may change it at any time).
    std::function<bool()> echoExpected;
    // The dialog's remedy for an echo the link is not set up for: the window
    // switches "Echo Query Before Reply" on and keeps it in its settings.
    std::function<void()> switchEchoOn;

private:
    void changed();

    TFrameBus& m_bus;
    int m_ticket = 0;
    TLinkDiagnostics m_diagnostics;
    QLabel* m_label = nullptr;
    QWidget* m_parent = nullptr;
    TDiagnosticsDialog* m_dialog = nullptr;
    QTimer* m_refresh = nullptr;
};
