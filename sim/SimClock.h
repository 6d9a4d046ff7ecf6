#pragma once
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

class TSimController;
class TSimLine;

// Real-time driver of the controllers of a line: a timer that advances their
// models by the time actually passed. Several clocks on one controller (one
// per transport) do not count time twice. Tests stop it and call step() instead.
class TSimClock : public QObject {
    Q_OBJECT
public:
    explicit TSimClock(TSimController& controller, QObject* parent = nullptr);
    explicit TSimClock(TSimLine& line, QObject* parent = nullptr);
    ~TSimClock() override;

    void start(int intervalMs = 250);
    void stop();
    bool isRunning() const { return timer_.isActive(); }
    // One real-time update now.
    void tick();
    // Moves the model by hand, whatever the timer does.
    void step(std::chrono::milliseconds elapsed);

private:
    std::unique_ptr<TSimLine> ownLine_; // a line of the one controller given
    TSimLine& line_;
    QTimer timer_;
};
