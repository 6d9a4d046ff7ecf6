#include "sim/SimClock.h"

#include "sim/SimController.h"

TSimClock::TSimClock(TSimController& controller, QObject* parent)
    : QObject(parent), controller_(controller)
{
    connect(&timer_, &QTimer::timeout, this, &TSimClock::tick);
}

void TSimClock::start(int intervalMs)
{
    tick(); // sets the time mark, so the first interval is not lost
    timer_.start(intervalMs);
}

void TSimClock::stop()
{
    timer_.stop();
    controller_.forgetRealTime(); // a later start must not replay the stopped time
}

void TSimClock::tick()
{
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    controller_.followRealTime(now.count());
}

void TSimClock::step(std::chrono::milliseconds elapsed)
{
    controller_.advance(elapsed);
}
