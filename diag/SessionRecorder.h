#pragma once
// Records the frames of the window's link to a session file as they come.
// Lines are collected in memory and written in small pieces: at most every
// flushIntervalMs, when the buffer passes flushBytes, and when the recording
// stops, so the UI thread never waits on the disk for each frame. They go to
// a temporary file beside the chosen one, which takes its name at the stop:
// a file recorded over stays whole until the new recording is. A write that
// fails stops the recording, drops the temporary file and says why; the
// window goes on.
#include "diag/SessionFile.h"
#include "files/AtomicFile.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class TFrameBus;

class TSessionRecorder : public QObject {
    Q_OBJECT
public:
    // At most this long between a frame and its line reaching the file.
    static constexpr int flushIntervalMs = 1000;
    // A buffer this large is written at once rather than waiting for the timer.
    static constexpr int flushBytes = 16 * 1024;

    explicit TSessionRecorder(TFrameBus& bus, QObject* parent = nullptr);
    ~TSessionRecorder() override;

    // Opens the temporary file and starts listening. Returns an error text
    // for the user, or nothing when the recording runs.
    QString start(const QString& path, TSessionFile::THeader header);
    // Writes what is left and the end line, and gives the file its name
    // (replacing a file of that name); the file is complete.
    void stop();

    bool recording() const { return m_ticket != 0; }
    QString path() const { return m_path; }
    std::size_t eventCount() const { return m_events; }

    // A write failed and the recording stopped: the reason, for the user.
    std::function<void(const QString&)> onFailed;

private:
    void take(const TFrameEvent& event);
    bool flush();
    void fail();

    TFrameBus& m_bus;
    QString m_path;
    std::unique_ptr<TAtomicFile> m_file;
    QByteArray m_buffer;
    QTimer m_flushTimer;
    qint64 m_startMs = 0;
    qint64 m_lastOffset = 0;
    std::size_t m_events = 0;
    int m_ticket = 0;
};
