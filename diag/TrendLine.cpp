/*
 * Builds the drawn runs of one series over a time span, thinned per plot column. It walks from the
 * sample before fromMs to the one at or after toMs, and closes the current run at each gap or
 * missing value. Within a column of columnMs it keeps the lowest and highest point, and flush
 * appends them in time order when the column changes or the run ends.
 */
#include "diag/TrendLine.h"

#include "diag/TrendBuffer.h"

#include <cmath>
#include <limits>

std::vector<TTrendLine::TRun> TTrendLine::runs(const TTrendBuffer& buffer, std::size_t series, qint64 fromMs,
                                               qint64 toMs, double columnMs)
{
    std::vector<TRun> runs;
    const auto& samples = buffer.samples();
    if (samples.empty() || toMs < fromMs || columnMs <= 0)
        return runs;
    std::size_t first = buffer.indexAtOrAfter(fromMs);
    if (first > 0)
        --first;
    std::size_t last = buffer.indexAtOrAfter(toMs); // one past the span, kept
    if (last >= samples.size())
        last = samples.size() - 1;

    // The minimum value marks "no column open", so flush adds nothing twice.
    qint64 column = std::numeric_limits<qint64>::min();
    QPointF lowest, highest;
    TRun* run = nullptr;
    const auto flush = [&] {
        if (!run || column == std::numeric_limits<qint64>::min())
            return;
        // The earlier of the two points goes first. Equal points are appended once.
        const bool lowFirst = lowest.x() <= highest.x();
        run->append(lowFirst ? lowest : highest);
        if (lowest != highest)
            run->append(lowFirst ? highest : lowest);
        column = std::numeric_limits<qint64>::min();
    };
    for (std::size_t i = first; i <= last; ++i) {
        const TTrendSample& sample = samples[i];
        // The break before first is not checked, since a new run starts there anyway.
        if (!sample.has(series) || (i > first && buffer.breaksBefore(i))) {
            flush();
            run = nullptr;
            if (!sample.has(series))
                continue;
        }
        if (!run) {
            runs.emplace_back();
            run = &runs.back();
        }
        const QPointF p(static_cast<double>(sample.timeMs), sample.value(series));
        // floor, not truncation: with fromMs 1000 and columnMs 500, a sample at 900 gets column
        // -1. Truncation would give 0 and merge it into the first column.
        const auto c = static_cast<qint64>(std::floor(static_cast<double>(sample.timeMs - fromMs) / columnMs));
        if (c != column) {
            flush();
            column = c;
            lowest = highest = p;
        } else if (p.y() < lowest.y()) {
            lowest = p;
        } else if (p.y() > highest.y()) {
            highest = p;
        }
    }
    flush();
    return runs;
}
