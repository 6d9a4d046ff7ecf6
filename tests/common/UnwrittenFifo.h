#pragma once
// A named pipe that nobody writes into, for readers that must refuse it at
// once. Should a reader block on it all the same, a guard opens and closes the
// writing end after a generous limit, again and again until the test ends, so
// the reader wakes up (to an empty pipe) and the test fails on what it got
// instead of hanging.
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TUnwrittenFifo {
public:
    static constexpr std::chrono::seconds guardLimit{20};

    explicit TUnwrittenFifo(const QString& path) : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_guard = std::thread([this] { guard(); });
    }
    ~TUnwrittenFifo()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_guard.joinable())
            m_guard.join();
    }
    TUnwrittenFifo(const TUnwrittenFifo&) = delete;
    TUnwrittenFifo& operator=(const TUnwrittenFifo&) = delete;

    bool made() const { return m_made; }
    QString path() const { return QFile::decodeName(m_path); }
    // A reader was held by the pipe and had to be let go by the guard.
    bool heldAReader() const { return m_heldAReader; }

private:
    void guard()
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, guardLimit, [this] { return m_done; }))
            return;
        while (!m_done) {
            // Succeeds only while a reader has the pipe open.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_heldAReader = true;
                ::close(fd);
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; });
        }
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_heldAReader = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_guard;
};
