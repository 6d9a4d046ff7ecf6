#pragma once

// Makes millisecond sleeps and waits accurate for the library's lifetime.
// Linux timers already have a fine resolution, so this only checks that the
// monotonic clock offers at least a millisecond and otherwise does nothing.
class TSystemClockResolutionEnhancer {
public:
    TSystemClockResolutionEnhancer();
    ~TSystemClockResolutionEnhancer();
    TSystemClockResolutionEnhancer(const TSystemClockResolutionEnhancer&) = delete;
    TSystemClockResolutionEnhancer& operator=(const TSystemClockResolutionEnhancer&) = delete;

    // Finest period of the clock, in nanoseconds.
    long resolutionNs() const { return resolutionNs_; }

private:
    long resolutionNs_ = 0;
};
