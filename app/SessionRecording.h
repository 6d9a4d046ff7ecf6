#pragma once
// "Ferramentas / Gravar sessão...": asks where to record, runs the recorder on
// the window's frame bus, shows in the status bar that a recording runs, and
// turns the same menu item into "Parar gravação" until it stops.
#include "config/LinkOptions.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMainWindow;
class TFrameBus;
class TModbusConnection;
class TSessionRecorder;

class TSessionRecording : public QObject {
    Q_OBJECT
public:
    // What a recording takes from the window: the frames to record, the
    // window the file dialog opens over and whose status bar shows the
    // recording, what the file's header says of the link, and the poll.
    struct TParts {
        TFrameBus& frames;
        QMainWindow* window;
        TLinkMode linkMode;
        int pollIntervalMs;
        // The serial master: its framing and its echo setting.
        const TModbusConnection& serial;
        // The reply time-out of the link in force.
        std::function<int()> replyTimeoutMs;
        // The next poll step reads the status block again.
        std::function<void()> pollStatusAgain;
    };

    TSessionRecording(TParts parts, QAction* action, QObject* parent);
    ~TSessionRecording() override;

    // The menu item: starts a recording (asking for the file) or stops the one running.
    void toggle();
    // Starts recording to 'path' without asking (the dialog's answer, and tests).
    bool start(const QString& path);
    void stop();
    bool recording() const;
    TSessionRecorder& recorder() const { return *m_recorder; }

    // The file name proposed: the date and time of the recording.
    static QString defaultFileName();

private:
    void showStopped();

    TParts m_parts;
    QAction* m_action;
    TSessionRecorder* m_recorder;
    QLabel* m_indicator = nullptr;
};
