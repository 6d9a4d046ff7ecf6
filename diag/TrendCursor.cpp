/*
 * Finds the sample a cursor time reads and formats that sample's readout. sampleAt picks an index,
 * and valueText and stateText then read that index from the same buffer.
 */
#include "diag/TrendCursor.h"

#include "diag/TrendBuffer.h"

std::optional<std::size_t> TTrendCursor::sampleAt(const TTrendBuffer& buffer, qint64 timeMs, qint64 snapMs)
{
    const auto& samples = buffer.samples();
    if (samples.empty())
        return std::nullopt;
    // after may equal samples.size() when timeMs lies past the last sample, which is why each use
    // below tests it against the size.
    const std::size_t after = buffer.indexAtOrAfter(timeMs);
    const auto distance = [&](std::size_t i) {
        const qint64 d = samples[i].timeMs - timeMs;
        return d < 0 ? -d : d;
    };
    // An exact hit wins outright, even at the edge of a gap.
    if (after < samples.size() && samples[after].timeMs == timeMs)
        return after;
    // Between two samples a line joins: the nearer one.
    if (after > 0 && after < samples.size() && !buffer.breaksBefore(after))
        return distance(after - 1) <= distance(after) ? after - 1 : after;
    // In a gap or past an end: a sample close enough, else nothing.
    std::optional<std::size_t> best;
    // When after is 0, after - 1 wraps to the largest size_t and the size test drops it. The
    // strict < keeps the earlier of two equally near samples.
    for (const std::size_t i : {after - 1, after})
        if (i < samples.size() && distance(i) <= snapMs && (!best || distance(i) < distance(*best)))
            best = i;
    return best;
}

QString TTrendCursor::valueText(const TTrendBuffer& buffer, std::size_t index, std::size_t series)
{
    const TTrendSample& sample = buffer.samples().at(index);
    if (!sample.has(series))
        return {};
    const TTrendSeriesInfo& info = TTrendSeries::at(series);
    // The table's decimals fix the digits, so a 0-decimal volts value prints "220 V" and not
    // "220.0 V".
    return QString::number(sample.value(series), 'f', info.decimals) + u' ' + TTrendSeries::unitSymbol(info.unit);
}

QString TTrendCursor::stateText(const TTrendBuffer& buffer, std::size_t index)
{
    const TTrendSample& sample = buffer.samples().at(index);
    // The cooling seconds go along with the code. A sample with no state code gives an empty
    // string.
    return sample.stateCode ? TTrendBuffer::stateMarkText(*sample.stateCode, sample.coolingSeconds) : QString();
}
