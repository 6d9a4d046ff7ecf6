// What the trend cursor reads: the nearest sample along a line, nothing in a
// gap or past the ends unless a sample is within the snap distance; and the
// readout's texts.
#include "DiagTestSupport.h"
#include "diag/TrendBuffer.h"
#include "diag/TrendCursor.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using diagtest::battery;
using diagtest::mainsHz;
using diagtest::speed;
using diagtest::t0;

} // namespace

TEST(TrendCursor, ReadsTheNearestSampleAlongALineAndNothingInAGap)
{
    // Samples at 0, 1, 2 s, the link interrupted, 3.5 s, then 20 and 21 s (a gap by time).
    TTrendBuffer buffer;
    for (const qint64 t : {0, 1000, 2000, -3500, 20'000, 21'000}) {
        if (t < 0)
            buffer.interrupt();
        TTrendSample s;
        s.timeMs = t0 + (t < 0 ? -t : t);
        s.set(speed, 1800);
        buffer.add(s);
    }
    struct Case {
        qint64 at; // ms after t0
        std::optional<std::size_t> sample;
    };
    const Case cases[] = {
        {0, 0},          {400, 0},       {500, 0},       {600, 1},    {2000, 2},
        {2100, 2},       // in the interrupted span, within the 200 ms snap of 2 s
        {2500, {}},      {3000, {}},     {3400, 3},      // the snap of 3.5 s
        {10'000, {}},    {19'850, 4},    {20'400, 4},    {20'600, 5},
        {21'150, 5},     {21'300, {}},   // past the end
        {-150, 0},       {-300, {}},     // before the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(TTrendCursor::sampleAt(buffer, t0 + c.at, 200), c.sample);
    }
    EXPECT_EQ(TTrendCursor::sampleAt(TTrendBuffer{}, t0, 200), std::nullopt);
}

TEST(TrendCursor, FindsItsSampleInAFullBuffer)
{
    TTrendBuffer buffer;
    for (std::size_t k = 0; k < buffer.maxSamples(); ++k) {
        TTrendSample s;
        s.timeMs = t0 + static_cast<qint64>(k) * 250;
        s.set(speed, static_cast<std::uint16_t>(k));
        buffer.add(s);
    }
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{1799}, buffer.maxSamples() - 1}) {
        const auto found = TTrendCursor::sampleAt(buffer, t0 + static_cast<qint64>(k) * 250 + 100, 150);
        ASSERT_TRUE(found);
        EXPECT_EQ(buffer.samples()[*found].words[speed], k);
    }
}

TEST(TrendCursor, ReadsValuesWithTheirUnitAndTheStateAsTheDisplayShowedIt)
{
    TTrendBuffer buffer;
    TTrendSample s;
    s.timeMs = t0;
    s.set(speed, 1802);
    s.set(battery, 136);
    s.stateCode = 66;
    buffer.add(s);
    EXPECT_EQ(TTrendCursor::valueText(buffer, 0, speed), "1802 rpm");
    EXPECT_EQ(TTrendCursor::valueText(buffer, 0, battery), "13.6 V");
    EXPECT_EQ(TTrendCursor::valueText(buffer, 0, mainsHz), "") << "not in this sample";
    EXPECT_EQ(TTrendCursor::stateText(buffer, 0), "Partida");
}
