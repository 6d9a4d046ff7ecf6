#pragma once
// What the trend cursor reads at a moment: the sample nearest to it, found by
// binary search (the readout follows the mouse over a full buffer without
// walking it). Inside a gap, or beyond either end of the samples, only a
// sample within a few pixels' time counts: the readout never shows a value
// that was not read near the moment under the mouse.
#include <QString>

#include <cstddef>
#include <optional>

class TTrendBuffer;

class TTrendCursor {
public:
    // The index of the sample read at `timeMs`, or none. `snapMs` is how far
    // from a gap's edge or the ends a sample still counts.
    static std::optional<std::size_t> sampleAt(const TTrendBuffer& buffer, qint64 timeMs, qint64 snapMs);
    // The readout of series `series` in sample `index`: "220 V", "60.1 Hz";
    // empty when the sample holds no value of it.
    static QString valueText(const TTrendBuffer& buffer, std::size_t index, std::size_t series);
    // The controller's state in sample `index` as the display showed it; empty when it was not read.
    static QString stateText(const TTrendBuffer& buffer, std::size_t index);
};
