// The replay's clock, driven by explicit times: events become due at the
// chosen speed, nothing moves while paused, a seek ahead fast-forwards and a
// seek back starts over.
#include "diag/ReplayPlayer.h"

#include <gtest/gtest.h>

namespace {
// Events at 0, 1000, 2000 ... 9000 ms of the recording.
TReplayPlayer tenSeconds()
{
    std::vector<qint64> offsets;
    for (int i = 0; i < 10; ++i)
        offsets.push_back(i * 1000);
    return TReplayPlayer(offsets);
}
} // namespace

TEST(ReplayPlayerTest, EventsFallDueAtTheChosenSpeed)
{
    const struct {
        double speed;
        qint64 wallMs;          // after play
        std::size_t delivered;  // events due by then
    } cases[] = {
        {1, 0, 1}, {1, 999, 1}, {1, 1000, 2}, {1, 4500, 5},
        {2, 1000, 3}, {10, 450, 5}, {100, 90, 10}, {100, 10000, 10},
        {TReplayPlayer::maxSpeed, 0, 10},
    };
    for (const auto& c : cases) {
        TReplayPlayer p = tenSeconds();
        p.setSpeed(c.speed, 5000);
        p.play(5000);
        const TReplayPlayer::TStep s = p.step(5000 + c.wallMs);
        EXPECT_FALSE(s.restart);
        EXPECT_EQ(s.first, 0u);
        EXPECT_EQ(s.end, c.delivered) << "speed " << c.speed << " after " << c.wallMs << " ms";
        EXPECT_EQ(p.finished(), c.delivered == 10);
    }
}

TEST(ReplayPlayerTest, PauseHoldsThePositionAndSpeedChangesKeepIt)
{
    TReplayPlayer p = tenSeconds();
    p.play(0);
    EXPECT_EQ(p.step(2500).end, 3u);
    p.pause(2500);
    EXPECT_EQ(p.step(60000).end, 3u); // a minute later, still paused
    EXPECT_EQ(p.position(60000), 2500);
    p.play(60000);
    p.setSpeed(10, 60000);
    EXPECT_EQ(p.step(60049).end, 3u);   // 2500 + 490
    EXPECT_EQ(p.step(60050).end, 4u);   // 3000
    EXPECT_EQ(p.position(60100), 3500);
}

TEST(ReplayPlayerTest, SeekAheadFastForwardsAndSeekBackStartsOver)
{
    TReplayPlayer p = tenSeconds();
    p.play(0);
    EXPECT_EQ(p.step(3000).end, 4u);

    p.seek(6500, 3000);
    TReplayPlayer::TStep s = p.step(3000);
    EXPECT_FALSE(s.restart);
    EXPECT_EQ(s.first, 4u);
    EXPECT_EQ(s.end, 7u);
    EXPECT_EQ(p.position(3000), 6500);
    EXPECT_EQ(p.step(3500).end, 8u); // on at the recorded pace from the target

    p.seek(1500, 4000);
    s = p.step(4000);
    EXPECT_TRUE(s.restart);
    EXPECT_EQ(s.first, 0u);
    EXPECT_EQ(s.end, 2u);
    EXPECT_FALSE(p.step(4000).restart); // once only

    // Paused, a seek still brings the window to the target, and no further.
    p.pause(4000);
    p.seek(5000, 4000);
    s = p.step(4000);
    EXPECT_EQ(s.end, 6u);
    EXPECT_EQ(p.step(9000).end, 6u);
}

TEST(ReplayPlayerTest, ALongFastForwardComesInBatches)
{
    std::vector<qint64> offsets(3 * TReplayPlayer::maxBatch + 7, 5);
    TReplayPlayer p(offsets);
    p.setSpeed(TReplayPlayer::maxSpeed, 0);
    p.play(0);
    std::size_t steps = 0;
    std::size_t end = 0;
    while (!p.finished()) {
        const TReplayPlayer::TStep s = p.step(0);
        EXPECT_EQ(s.first, end);
        EXPECT_LE(s.end - s.first, TReplayPlayer::maxBatch);
        end = s.end;
        ++steps;
    }
    EXPECT_EQ(end, offsets.size());
    EXPECT_EQ(steps, 4u);
}
