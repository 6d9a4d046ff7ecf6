#pragma once
// The "Ferramentas" menu and the tools behind it: the traffic monitor, session
// recording and replay, live trends and link diagnostics. They watch the
// window's link through its frame bus and its stored registers; with every
// tool closed the window behaves as if they did not exist.
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class TDiagnosticsStatus;
class TForm1;
class TSessionRecording;
class TTrafficMonitor;

class TWindowTools : public QObject {
    Q_OBJECT
public:
    TWindowTools(TForm1& window, QMenu* menu);
    ~TWindowTools() override;

    QAction* trafficAction() const { return m_traffic; }
    QAction* recordAction() const { return m_record; }
    QAction* trendsAction() const { return m_trends; }
    QAction* diagnosticsAction() const { return m_diagnostics; }

    // Traffic monitor and link diagnostics.
    TTrafficMonitor* trafficMonitor() const { return m_trafficMonitor; }
    TDiagnosticsStatus* diagnosticsStatus() const { return m_diagnosticsStatus; }
    // Session recording and replay.
    TSessionRecording* recording() const { return m_recording; }
    QAction* replayAction() const { return m_replay; }

private:
    void buildTrends();
    QString controllerText() const;

    TForm1& m_window;
    QMenu* m_menu;
    QAction* m_traffic = nullptr;
    QAction* m_record = nullptr;
    QAction* m_trends = nullptr;
    QAction* m_diagnostics = nullptr;

    // Traffic monitor and link diagnostics.
    void buildTrafficAndDiagnostics();
    TTrafficMonitor* m_trafficMonitor = nullptr;
    TDiagnosticsStatus* m_diagnosticsStatus = nullptr;

    // Session recording and replay.
    void buildRecording();
    void openReplay();
    TSessionRecording* m_recording = nullptr;
    QAction* m_replay = nullptr;
};
