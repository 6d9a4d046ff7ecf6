#pragma once
// "Ferramentas / Gravar sessão...": asks where to record, runs the recorder on
// the window's frame bus, shows in the status bar that a recording runs, and
// turns the same menu item into "Parar gravação" until it stops.
#include <QObject>

class QAction;
class QLabel;
class TForm1;
class TSessionRecorder;

class TSessionRecording : public QObject {
    Q_OBJECT
public:
    TSessionRecording(TForm1& window, QAction* action, QObject* parent);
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

    TForm1& m_window;
    QAction* m_action;
    TSessionRecorder* m_recorder;
    QLabel* m_indicator = nullptr;
};
