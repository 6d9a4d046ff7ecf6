#include "sim/SimClock.h"

#include "sim/SimLine.h"

TSimClock::TSimClock(TSimController& controller, QObject* parent)
    : QObject(parent), ownLine_(std::make_unique<TSimLine>(controller)), line_(*ownLine_)
{
    connect(&timer_, &QTimer::timeout, this, &TSimClock::tick);
}

TSimClock::TSimClock(TSimLine& line, QObject* parent) : QObject(parent), line_(line)
{
    connect(&timer_, &QTimer::timeout, this, &TSimClock::tick);
}

TSimClock::~TSimClock() = default;

void TSimClock::start(int intervalMs)
{
    tick(); // sets the time mark, so the first interval is not lost
    timer_.start(intervalMs);
}

void TSimClock::stop()
{
    timer_.stop();
    line_.forgetRealTime(); // a later start must not replay the stopped time
}

void TSimClock::tick()
{
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    line_.followRealTime(now.count());
}

void TSimClock::step(std::chrono::milliseconds elapsed)
{
    line_.advance(elapsed);
}
