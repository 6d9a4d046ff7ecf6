#pragma once
#include <QObject>
#include <QTimer>
#include <chrono>

class TSimController;

// Real-time driver of a TSimController: a timer that advances the model by
// the time actually passed. Several clocks on one controller (one per
// transport) do not count time twice. Tests stop it and call step() instead.
class TSimClock : public QObject {
    Q_OBJECT
public:
    explicit TSimClock(TSimController& controller, QObject* parent = nullptr);

    void start(int intervalMs = 250);
    void stop();
    bool isRunning() const { return timer_.isActive(); }
    // One real-time update now.
    void tick();
    // Moves the model by hand, whatever the timer does.
    void step(std::chrono::milliseconds elapsed);

private:
    TSimController& controller_;
    QTimer timer_;
};
