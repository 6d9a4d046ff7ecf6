#pragma once
// Ctrl+C (SIGINT), SIGTERM and SIGHUP as an event of the loop while it lives,
// so that a long command (a scan) stops cleanly and still says what it has,
// instead of dying with its result unwritten. The handlers in force before
// come back when it goes.
#include <QObject>

#include <csignal>
#include <iterator>
#include <memory>

class QSocketNotifier;

class TSignalWatch : public QObject {
    Q_OBJECT
public:
    // Throws TCtlError(internal) when the signal pipe cannot be made.
    TSignalWatch();
    ~TSignalWatch() override;
    TSignalWatch(const TSignalWatch&) = delete;
    TSignalWatch& operator=(const TSignalWatch&) = delete;

signals:
    void arrived(int signalNumber);

private:
    static constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP};

    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction previous[std::size(watched)] {};
};
