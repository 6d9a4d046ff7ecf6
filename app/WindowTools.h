#pragma once
// The "Ferramentas" menu and the tools behind it: the traffic monitor, session
// recording and replay, live trends and link diagnostics. They watch the
// window's link through its frame bus and its stored registers; with every
// tool closed the window behaves as if they did not exist.
#include "config/LinkOptions.h"
#include "diag/SessionFile.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class TDiagnosticsStatus;
class TFrameBus;
class TModbusConnection;
class TSessionRecording;
class TTrafficMonitor;
class TTrendFeed;
struct TLinkFailure;
struct TLinkState;
struct TSerialSettings;

class TWindowTools : public QObject {
    Q_OBJECT
public:
    // What the tools take from the window, which owns all of it: the window
    // itself (the tools' parent, their views' and the monitor's dock, the
    // status bar), its frame bus and stored registers, how its link is set up,
    // and the few things the tools ask of it.
    struct TParts {
        QMainWindow* window;
        TFrameBus& frames;
        const TLinkState& link;
        // The link chosen, the poll interval, the gateway and the replayed file.
        const TLinkOptions& options;
        // The serial port in use.
        const TSerialSettings& serial;
        // The serial master: its framing and its echo setting.
        const TModbusConnection& serialMaster;
        // The model the panel shows: "R47 PMO" or "R47 Solvane".
        std::function<QString()> modelName;
        // The reply time-out of the link in force.
        std::function<int()> replyTimeoutMs;
        // The next poll step reads the status block again (a recording starts).
        std::function<void()> pollStatusAgain;
        // The serial master's echo setting, set and kept in the settings file.
        std::function<void(bool)> setEchoQueryBeforeReply;
        // The header of the recording replayed, or null on a live link.
        std::function<const TSessionFile::THeader*()> replayHeader;
    };

    TWindowTools(TParts parts, QMenu* menu);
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

    // What the window tells the tools, as it happens: a poll reply stored in
    // the register image, the link opened or closed or failing, the panel's
    // values gone old or live again.
    void registersStored();
    void linkOpenChanged(bool open);
    void linkFailed(const TLinkFailure& failure);
    void valuesOldChanged(bool old);

private:
    void buildTrends();
    QString controllerText() const;

    TParts m_parts;
    QMenu* m_menu;
    QAction* m_traffic = nullptr;
    QAction* m_record = nullptr;
    QAction* m_trends = nullptr;
    QAction* m_diagnostics = nullptr;
    TTrendFeed* m_trendFeed = nullptr;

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
