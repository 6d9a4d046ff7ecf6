// The trends' time span: round axes over any span, a dragged span widened to
// the minimum, the wheel zooming about the mouse, and back to following.
#include "DiagTestSupport.h"
#include "diag/TrendZoom.h"

#include <gtest/gtest.h>

namespace {
using diagtest::t0;
} // namespace

TEST(TrendZoom, TheAxisRunsOverWholeRoundSteps)
{
    struct Case {
        qint64 from, to; // ms after t0
        qint64 start, end, step;
    };
    const Case cases[] = {
        {0, 60'000, 0, 60'000, 10'000},            // a minute: six steps of 10 s
        {-1000, 59'000, -10'000, 60'000, 10'000},  // off the grid: one step more
        {0, 99'000, 0, 120'000, 30'000},
        {0, 15 * 60'000, 0, 15 * 60'000, 180'000},
        {3300, 9800, 2000, 10'000, 2000},          // a zoom of 6.5 s: two-second steps
        {3300, 20'100, 0, 25'000, 5000},
        {0, 3 * 3600'000, 0, 3 * 3600'000, 600'000}, // beyond the steps: the largest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to - c.from);
        const TTrendZoom::TAxis axis = TTrendZoom::axis({t0 + c.from, t0 + c.to}, 7);
        EXPECT_EQ(axis, (TTrendZoom::TAxis{t0 + c.start, t0 + c.end, c.step}));
        EXPECT_LE(axis.steps(), 18) << "the largest step may need more";
    }
}

TEST(TrendZoom, ADraggedSpanIsShownInEitherDirectionAndWidenedToTheMinimum)
{
    TTrendZoom zoom;
    const TTrendZoom::TSpan follow{t0, t0 + 900'000};
    EXPECT_FALSE(zoom.zoomed());
    EXPECT_EQ(zoom.shown(follow), follow);
    zoom.select(t0 + 90'000, t0 + 30'000);
    EXPECT_TRUE(zoom.zoomed());
    EXPECT_EQ(zoom.shown(follow), (TTrendZoom::TSpan{t0 + 30'000, t0 + 90'000}));
    EXPECT_EQ(zoom.shown({t0, t0 + 990'000}), (TTrendZoom::TSpan{t0 + 30'000, t0 + 90'000})) << "new samples leave it";
    zoom.select(t0 + 10'000, t0 + 11'000);
    EXPECT_EQ(zoom.shown(follow), (TTrendZoom::TSpan{t0 + 10'500 - 2500, t0 + 10'500 + 2500}));
    zoom.reset();
    EXPECT_EQ(zoom.shown(follow), follow);
}

TEST(TrendZoom, TheWheelZoomsAboutTheMouseAndZoomingOutFarEnoughFollowsAgain)
{
    TTrendZoom zoom;
    const TTrendZoom::TSpan follow{t0, t0 + 100'000};
    // A notch in with the mouse at a quarter: 80 s shown, the mouse still at a quarter.
    zoom.wheel(t0 + 25'000, 1, follow);
    EXPECT_EQ(zoom.shown(follow), (TTrendZoom::TSpan{t0 + 5000, t0 + 85'000}));
    zoom.wheel(t0 + 85'000, 2, follow); // at the right edge: it stays there
    EXPECT_EQ(zoom.shown(follow), (TTrendZoom::TSpan{t0 + 85'000 - 51'200, t0 + 85'000}));
    for (int k = 0; k < 30; ++k)
        zoom.wheel(t0 + 60'000, 1, follow);
    EXPECT_EQ(zoom.shown(follow).toMs - zoom.shown(follow).fromMs, TTrendZoom::minimumSpanMs);
    zoom.wheel(t0 + 60'000, -3, follow);
    EXPECT_TRUE(zoom.zoomed());
    zoom.wheel(t0 + 60'000, -20, follow);
    EXPECT_FALSE(zoom.zoomed()) << "out past the whole buffer: following again";
}
