// The trend feed against a frame bus and a link state, as the window hands
// them in: a sample only after a live block's reply, at the bus's time.
#include "DiagTestSupport.h"
#include "diag/TrendFeed.h"
#include "link/FrameBus.h"
#include "link/LinkState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes liveRead{0x01, 0x03, 0x7D, 0x65, 0x00, 0x32, 0xCC, 0x6C};   // 32101 × 50
const Bytes shortLiveRead{0x01, 0x03, 0x7D, 0x65, 0x00, 0x0A, 0xCD, 0xBE}; // 32101 × 10
const Bytes statusRead{0x01, 0x03, 0x7E, 0xF5, 0x00, 0x0D, 0x8C, 0x15}; // 32501 × 13
const Bytes keyWrite{0x01, 0x06, 0x4E, 0x8C, 0x00, 0x05, 0x9F, 0x0A};   // 20108 = 5
const Bytes liveReadBadCrc{0x01, 0x03, 0x7D, 0x65, 0x00, 0x32, 0xCC, 0x6D};

using diagtest::battery;
using diagtest::speed;

struct TrendFeedTest : ::testing::Test {
    TFrameBus bus;
    TLinkState state;
    TTrendFeed feed{bus, state};

    void SetUp() override
    {
        state.linkOpen = true;
        state.image[32117 - 32100] = 1802;
        state.image[32120 - 32100] = 136;
        state.image[32147 - 32100] = 68;
    }
    void sent(const Bytes& frame, qint64 timeMs)
    {
        bus.publish(TFrameEvent{timeMs, TFrameKind::sent, TFraming::rtu, frame});
    }
    // The reply as the window stores it: the event on the bus, then the store.
    void stored(qint64 timeMs, bool live = true)
    {
        bus.publish(TFrameEvent{timeMs, TFrameKind::received, TFraming::rtu, Bytes{0x01, 0x03}});
        state.liveBlock = state.liveBlock || live;
        feed.stored();
    }
};

} // namespace

TEST_F(TrendFeedTest, SamplesOnlyTheRepliesOfALiveRead)
{
    QSignalSpy sampled(&feed, &TTrendFeed::sampled);
    sent(statusRead, 1'000);
    stored(1'020, false);
    EXPECT_TRUE(feed.buffer().samples().empty()) << "a status reply is no sample";

    sent(liveRead, 2'000);
    stored(2'040);
    sent(keyWrite, 2'500); // a key pressed between read and store changes nothing
    stored(2'540);
    sent(statusRead, 3'000);
    stored(3'030);
    sent(liveReadBadCrc, 4'000); // not a request the controller would answer
    stored(4'050);

    const auto& samples = feed.buffer().samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].timeMs, 2'040);
    EXPECT_EQ(samples[1].timeMs, 2'540);
    EXPECT_DOUBLE_EQ(samples[0].value(speed), 1802);
    EXPECT_DOUBLE_EQ(samples[0].value(battery), 13.6);
    EXPECT_EQ(samples[0].stateCode, 68);
    EXPECT_EQ(sampled.count(), 2);
}

TEST_F(TrendFeedTest, AShorterLiveReadGivesOnlyItsRegisters)
{
    sent(shortLiveRead, 1'000);
    stored(1'010);
    ASSERT_EQ(feed.buffer().samples().size(), 1u);
    EXPECT_TRUE(feed.buffer().samples()[0].has(0));
    EXPECT_FALSE(feed.buffer().samples()[0].has(speed));
    EXPECT_FALSE(feed.buffer().samples()[0].stateCode.has_value());
}

TEST_F(TrendFeedTest, NothingBeforeTheFirstLiveValues)
{
    sent(liveRead, 1'000);
    state.liveBlock = false;
    feed.stored();
    EXPECT_TRUE(feed.buffer().samples().empty());
}

TEST_F(TrendFeedTest, AFeedGoneBeforeItsBusIsNotCalled)
{
    auto gone = std::make_unique<TTrendFeed>(bus, state);
    gone.reset();
    sent(liveRead, 1'000); // would reach the destroyed feed's listener
    stored(1'010);
    EXPECT_EQ(feed.buffer().samples().size(), 1u);
}

TEST_F(TrendFeedTest, AnInterruptedLinkAndTheIntervalOfItsPollBreakTheLines)
{
    // One-second polls; the link drops and is back within the second.
    for (qint64 t = 1'000; t <= 3'000; t += 1'000) {
        sent(liveRead, t);
        stored(t + 20);
    }
    feed.interrupted();
    feed.interrupted(); // closed and silent: still one break
    sent(liveRead, 4'000);
    stored(4'020);
    sent(liveRead, 5'000);
    stored(5'020);
    const std::vector<std::pair<qint64, qint64>> once{{3'020, 4'020}};
    EXPECT_EQ(feed.buffer().gaps(), once);

    // A minute's poll: samples a minute apart are no gap, four minutes are.
    feed.setPollIntervalMs(60'000);
    for (const qint64 t : {65'000, 125'000, 365'000}) {
        sent(liveRead, t);
        stored(t + 20);
    }
    const std::vector<std::pair<qint64, qint64>> slow{{3'020, 4'020}, {125'020, 365'020}};
    EXPECT_EQ(feed.buffer().gaps(), slow);
}
