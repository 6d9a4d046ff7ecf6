#pragma once
// The line of one trend series as it is drawn: runs of points, broken where
// the buffer has a gap (the link closed or silent, samples too far apart) or
// where the series had no value, so no straight line is drawn across a span
// that was never read. Each run is thinned to at most two points per plot
// column, its lowest and highest in time order: a long or fast buffer costs no
// more to draw than the plot is wide, and every peak and dip stays.
#include <QList>
#include <QPointF>

#include <cstddef>
#include <vector>

class TTrendBuffer;

class TTrendLine {
public:
    // Points are (time in ms since the epoch, value in the series' unit).
    using TRun = QList<QPointF>;

    // The runs of `series` over [fromMs, toMs], columns `columnMs` wide from
    // fromMs. The nearest sample on each side of the span is taken too, so a
    // line runs on to the plot's edges unless a break stands there.
    static std::vector<TRun> runs(const TTrendBuffer& buffer, std::size_t series, qint64 fromMs, qint64 toMs,
                                  double columnMs);
};
