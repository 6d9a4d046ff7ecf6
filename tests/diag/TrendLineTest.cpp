// The drawn line of a series: broken at every gap (too far apart, the link
// interrupted, the series missing from a reply), thinned without losing peaks,
// and running on to the edges of the span.
#include "DiagTestSupport.h"
#include "diag/TrendBuffer.h"
#include "diag/TrendLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using diagtest::battery;
using diagtest::speed;
using diagtest::t0;

TTrendSample sample(qint64 offsetMs, std::uint16_t rpm, bool withSpeed = true)
{
    TTrendSample s;
    s.timeMs = t0 + offsetMs;
    if (withSpeed)
        s.set(speed, rpm);
    s.set(battery, 137);
    return s;
}

// The times of each run, in seconds after t0.
std::vector<std::vector<double>> runTimes(const std::vector<TTrendLine::TRun>& runs)
{
    std::vector<std::vector<double>> out;
    for (const TTrendLine::TRun& run : runs) {
        out.emplace_back();
        for (const QPointF& p : run)
            out.back().push_back((p.x() - static_cast<double>(t0)) / 1000);
    }
    return out;
}

} // namespace

TEST(TrendLine, BreaksWhereTheBufferHasAGapOrTheSeriesNoValue)
{
    struct Case {
        const char* name;
        int pollMs;
        std::vector<qint64> times; // seconds; negative: the link was interrupted just before
        std::vector<qint64> withoutSpeed;
        std::vector<std::vector<double>> runs;
    };
    const Case cases[] = {
        {"steady one-second poll", 1000, {0, 1, 2, 3}, {}, {{0, 1, 2, 3}}},
        {"6 s apart at a one-second poll", 1000, {0, 1, 7, 8}, {}, {{0, 1}, {7, 8}}},
        {"5 s apart is no gap yet", 1000, {0, 5, 6}, {}, {{0, 5, 6}}},
        {"6 s apart at a two-second poll is two misses", 2000, {0, 2, 8, 10}, {}, {{0, 2, 8, 10}}},
        {"a 60 s poll joins its samples", 60000, {0, 60, 120, 180}, {}, {{0, 60, 120, 180}}},
        {"a 60 s poll breaks after four missed", 60000, {0, 60, 300}, {}, {{0, 60}, {300}}},
        {"the link dropped for a second", 1000, {0, 1, -2, 3}, {}, {{0, 1}, {2, 3}}},
        {"a reply without the series", 1000, {0, 1, 2, 3, 4}, {2}, {{0, 1}, {3, 4}}},
        {"a lone sample between two gaps", 1000, {0, 10, 20}, {}, {{0}, {10}, {20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTrendBuffer buffer;
        buffer.setPollIntervalMs(c.pollMs);
        for (qint64 t : c.times) {
            if (t < 0)
                buffer.interrupt();
            const qint64 at = (t < 0 ? -t : t);
            const bool missing = std::find(c.withoutSpeed.begin(), c.withoutSpeed.end(), at) != c.withoutSpeed.end();
            buffer.add(sample(at * 1000, 1800, !missing));
        }
        EXPECT_EQ(runTimes(TTrendLine::runs(buffer, speed, t0, t0 + 400'000, 10)), c.runs);
        // The battery, present in every sample, breaks only at the buffer's gaps.
        EXPECT_EQ(TTrendLine::runs(buffer, battery, t0, t0 + 400'000, 10).size(), buffer.gaps().size() + 1);
    }
}

TEST(TrendLine, ThinsEachColumnToItsLowestAndHighestInTimeOrder)
{
    TTrendBuffer buffer;
    const std::uint16_t rpm[] = {1800, 2500, 1801, 900, 1802, 1803, 1800, 1799};
    for (int k = 0; k < 8; ++k)
        buffer.add(sample(k * 250, rpm[k]));
    // Columns of one second: four samples each.
    const auto runs = TTrendLine::runs(buffer, speed, t0, t0 + 2000, 1000);
    ASSERT_EQ(runs.size(), 1u);
    const QList<QPointF> expected{{static_cast<double>(t0 + 250), 2500}, {static_cast<double>(t0 + 750), 900},
                                  {static_cast<double>(t0 + 1250), 1803}, {static_cast<double>(t0 + 1750), 1799}};
    EXPECT_EQ(runs[0], expected);
}

TEST(TrendLine, RunsOnToTheSpansEdgesButNotAcrossABreak)
{
    TTrendBuffer buffer;
    for (qint64 t = 0; t <= 20; ++t)
        buffer.add(sample(t * 1000, static_cast<std::uint16_t>(1800 + t)));
    // A span from 5.5 s to 9.5 s: the samples at 5 s and 10 s are kept.
    auto runs = runTimes(TTrendLine::runs(buffer, speed, t0 + 5500, t0 + 9500, 10));
    EXPECT_EQ(runs, (std::vector<std::vector<double>>{{5, 6, 7, 8, 9, 10}}));

    buffer.interrupt();
    buffer.add(sample(21'000, 1700));
    // The span ends at the last sample before the break: nothing past it joins.
    runs = runTimes(TTrendLine::runs(buffer, speed, t0 + 18'000, t0 + 20'500, 10));
    EXPECT_EQ(runs, (std::vector<std::vector<double>>{{17, 18, 19, 20}, {21}}));
}
