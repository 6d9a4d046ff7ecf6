#pragma once
// The time span the trend charts show. Unzoomed, the span follows the buffer
// (its oldest to its newest sample, at least a minute). Zoomed by a dragged
// span or by the wheel, it stays where the user put it while samples come in,
// until it is reset. The axis is widened to whole steps of a round size, so its
// labels fall on round times whatever span was chosen.
#include <QtGlobal>

#include <optional>

class TTrendZoom {
public:
    // A zoom never shows less than this: a few polls, and labels a second apart.
    static constexpr qint64 minimumSpanMs = 5000;
    // The wheel zooms in by this factor a notch, out by its inverse.
    static constexpr double notchFactor = 0.8;

    struct TSpan {
        qint64 fromMs = 0;
        qint64 toMs = 0;
        bool operator==(const TSpan&) const = default;
    };
    // A time axis over a span: whole steps, labelled at each.
    struct TAxis {
        qint64 startMs = 0;
        qint64 endMs = 0;
        qint64 stepMs = 0;
        int steps() const { return static_cast<int>((endMs - startMs) / stepMs); }
        bool operator==(const TAxis&) const = default;
    };

    // The axis over [fromMs, toMs] in the roundest steps that need at most `maxSteps` of them.
    static TAxis axis(TSpan span, int maxSteps);

    bool zoomed() const { return m_span.has_value(); }
    // What is shown: the zoomed span, or `follow` (the buffer's own).
    TSpan shown(TSpan follow) const { return m_span.value_or(follow); }

    // Shows the span between two times dragged over (in either order),
    // widened about its middle to minimumSpanMs.
    void select(qint64 aMs, qint64 bMs);
    // The wheel turned `notches` (positive: in) with the mouse at `anchorMs`:
    // the span shrinks or grows about the anchor, which stays where it was on
    // the axis. Growing to `follow`'s width or beyond ends the zoom.
    void wheel(qint64 anchorMs, double notches, TSpan follow);
    void reset() { m_span.reset(); }

private:
    std::optional<TSpan> m_span;
};
