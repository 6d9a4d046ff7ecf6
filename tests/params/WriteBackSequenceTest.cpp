#include "params/WriteBackSequence.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using A = TWriteBackSequence::TAction;

// The writes of one sequence, tick by tick, until it ends.
std::vector<A> run(bool linkOpen, bool clock, bool mark)
{
    TWriteBackSequence s;
    s.start();
    std::vector<A> ticks;
    while (s.running() && ticks.size() < 10)
        ticks.push_back(s.tick(linkOpen, clock, mark));
    return ticks;
}
} // namespace

TEST(WriteBackSequence, ClockThenMarkThenBlockOnePerTick)
{
    EXPECT_EQ(run(true, false, false), (std::vector<A>{A::sendBlock}));
    EXPECT_EQ(run(true, true, false), (std::vector<A>{A::sendClock, A::sendBlock}));
    EXPECT_EQ(run(true, false, true), (std::vector<A>{A::sendMark, A::sendBlock}));
    EXPECT_EQ(run(true, true, true), (std::vector<A>{A::sendClock, A::sendMark, A::sendBlock}));
    // With the link closed the clock step only passes; the block step still closes the page.
    EXPECT_EQ(run(false, true, false), (std::vector<A>{A::none, A::sendBlock}));
    EXPECT_EQ(run(false, true, true), (std::vector<A>{A::none, A::sendMark, A::sendBlock}));
}

TEST(WriteBackSequence, StoppedSequenceSendsNothingMore)
{
    TWriteBackSequence s;
    EXPECT_FALSE(s.running());
    s.start();
    EXPECT_EQ(s.tick(true, true, true), A::sendClock);
    s.stop();
    EXPECT_FALSE(s.running());
}
