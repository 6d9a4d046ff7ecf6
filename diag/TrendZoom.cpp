#include "diag/TrendZoom.h"

#include <algorithm>
#include <cmath>
#include <iterator>

TTrendZoom::TAxis TTrendZoom::axis(TSpan span, int maxSteps)
{
    static constexpr qint64 stepsMs[] = {1000,   2000,   5000,   10'000,  15'000,  30'000,
                                         60'000, 120'000, 180'000, 300'000, 600'000};
    const qint64 width = std::max<qint64>(span.toMs - span.fromMs, 1);
    qint64 stepMs = stepsMs[std::size(stepsMs) - 1];
    // A span not on a step boundary can need one step more than its width
    // says: the step is picked with that step to spare.
    for (const qint64 candidate : stepsMs)
        if (width <= static_cast<qint64>(maxSteps) * candidate - candidate) {
            stepMs = candidate;
            break;
        }
    const qint64 start = span.fromMs - ((span.fromMs % stepMs) + stepMs) % stepMs;
    const qint64 steps = std::max<qint64>(1, (span.toMs - start + stepMs - 1) / stepMs);
    return {start, start + steps * stepMs, stepMs};
}

void TTrendZoom::select(qint64 aMs, qint64 bMs)
{
    TSpan span{std::min(aMs, bMs), std::max(aMs, bMs)};
    if (span.toMs - span.fromMs < minimumSpanMs) {
        const qint64 middle = span.fromMs + (span.toMs - span.fromMs) / 2;
        span = {middle - minimumSpanMs / 2, middle - minimumSpanMs / 2 + minimumSpanMs};
    }
    m_span = span;
}

void TTrendZoom::wheel(qint64 anchorMs, double notches, TSpan follow)
{
    const TSpan now = shown(follow);
    const double width = static_cast<double>(now.toMs - now.fromMs);
    const double newWidth = std::max(width * std::pow(notchFactor, notches), static_cast<double>(minimumSpanMs));
    if (newWidth >= static_cast<double>(follow.toMs - follow.fromMs)) {
        reset();
        return;
    }
    // The anchor keeps its place: the same share of the span lies before it.
    const double before = width > 0 ? static_cast<double>(anchorMs - now.fromMs) / width : 0.5;
    const auto from = static_cast<qint64>(std::llround(static_cast<double>(anchorMs) - before * newWidth));
    m_span = TSpan{from, from + static_cast<qint64>(std::llround(newWidth))};
}
