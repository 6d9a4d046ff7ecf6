// A replayed session comes into the window's reply intake as the live link's
// read outcomes do: the recorded events go through the router and are made
// into one outcome per poll read. Over TCP the recorded bytes are reassembled
// first, wherever the socket split them.
#include "diag/ReplayOutcomes.h"
#include "diag/ReplayRouter.h"

#include "common/FrameBytes.h"
#include "link/ControllerRegisters.h"
#include "link/LinkState.h"
#include "link/PollCycle.h"
#include "link/PollEvents.h"
#include "link/ReplyIntake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct NoReplayEvents : TPollEvents {
    void startParameterDecode() override {}
    void checkCommunicationPassword() override {}
    void applyPanelVariant(std::uint16_t) override {}
};

// The router and the outcomes of a replay, feeding an intake polled on the live block.
struct ReplayIntoIntake : ::testing::Test {
    TLinkState state;
    NoReplayEvents events;
    TReplyIntake intake{state, events, 0x01};
    TReplayRouter router{TSessionFile::TLink::tcp, TFraming::rtu, 0x01};
    TReplayOutcomes outcomes{0x01};
    std::vector<std::string> outcomeLog;
    int stored = 0;
    int panel = 0;
    qint64 nowMs = 0;

    void SetUp() override
    {
        outcomes.onReadDone = [this](std::uint16_t first, const TLinkOutcome& o) {
            outcomeLog.push_back(std::to_string(first) + " " + TControllerLink::describe(o).toStdString());
            intake.readDone(first, o);
        };
        intake.onStored = [this] { ++stored; };
        intake.onPanelDue = [this] { ++panel; };
        intake.clock = [this] { return QDateTime::fromMSecsSinceEpoch(1'765'000'000'000 + nowMs); };
        TPollCycle::linkOpened(state);
        state.pollState = TPollState::live;
    }
    void play(qint64 offsetMs, TFrameKind kind, const frames::Bytes& bytes)
    {
        nowMs = offsetMs;
        router.route({offsetMs, kind, bytes}, outcomes);
    }
    std::uint16_t live(int k) const
    {
        return state.image[static_cast<std::size_t>(32101 - ControllerRegisters::imageFirst + k)];
    }
};

// Read 32101 x 3.
const char* readLiveThree = "01 03 7D 65 00 03";
} // namespace

TEST_F(ReplayIntoIntake, ATcpReplySplitAcrossNotificationsIsStoredOnceAndRedrawsThePanelOnce)
{
    play(0, TFrameKind::sent, frames::rtu(readLiveThree));
    const frames::Bytes reply = frames::rtu("01 03 06 00 0A 01 2C FF FE");
    play(5, TFrameKind::received, {reply.begin(), reply.begin() + 4});
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(panel, 0);
    play(6, TFrameKind::received, {reply.begin() + 4, reply.end()});
    EXPECT_EQ(live(0), 0x000A);
    EXPECT_EQ(live(1), 0x012C);
    EXPECT_EQ(live(2), 0xFFFE);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(panel, 1);
    EXPECT_EQ(intake.lastValidReply(), QDateTime::fromMSecsSinceEpoch(1'765'000'000'006));
    EXPECT_EQ(outcomeLog, std::vector<std::string>{"32101 answered"});
}

// Two reads answered in one notification: each reply goes to its own read, in order.
TEST_F(ReplayIntoIntake, TwoRepliesInOneNotificationAnswerTheirOwnReads)
{
    play(0, TFrameKind::sent, frames::rtu("01 03 7D 65 00 02"));  // 32101 x 2
    play(1, TFrameKind::sent, frames::rtu("01 03 7D 64 00 01"));  // 32100 x 1
    frames::Bytes both = frames::rtu("01 03 04 00 07 00 08");
    const frames::Bytes second = frames::rtu("01 03 02 00 2A");
    both.insert(both.end(), second.begin(), second.end());
    play(5, TFrameKind::received, both);
    EXPECT_EQ(outcomeLog, (std::vector<std::string>{"32101 answered", "32100 answered"}));
    EXPECT_EQ(live(0), 7);
    EXPECT_EQ(live(1), 8);
    EXPECT_EQ(state.image[0], 0x2A);
    EXPECT_EQ(stored, 2);
}

// The link gave up on the read: its reply, when it comes, answers nothing and
// stores nothing; the next read's own reply is stored.
TEST_F(ReplayIntoIntake, ATcpReplyAfterItsReadTimedOutStoresNothing)
{
    play(0, TFrameKind::sent, frames::rtu(readLiveThree));
    play(1000, TFrameKind::noReply, {});
    play(1100, TFrameKind::received, frames::rtu("01 03 06 00 0A 01 2C FF FE"));
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(panel, 0);
    EXPECT_EQ(live(0), 0);
    EXPECT_FALSE(intake.lastValidReply().isValid());
    EXPECT_EQ(outcomeLog, std::vector<std::string>{"0 timeout"});

    play(1200, TFrameKind::sent, frames::rtu(readLiveThree));
    play(1205, TFrameKind::received, frames::rtu("01 03 06 00 0B 01 2D FF FF"));
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(live(0), 0x000B);
}

// After a restart nothing waits: the bytes and reads of before answer nothing.
TEST_F(ReplayIntoIntake, ARestartForgetsWhatWasWaiting)
{
    play(0, TFrameKind::sent, frames::rtu(readLiveThree));
    const frames::Bytes reply = frames::rtu("01 03 06 00 0A 01 2C FF FE");
    play(5, TFrameKind::received, {reply.begin(), reply.begin() + 4});
    router.reset();
    outcomes.reset();
    play(6, TFrameKind::received, {reply.begin() + 4, reply.end()});
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(live(0), 0);
    EXPECT_TRUE(outcomeLog.empty());
}

// What did not come counts as the live link counts it: a refusal with its
// exception (the values are old because the controller refuses), silence as
// silence; on the serial line the panel is shown again whatever the outcome.
TEST(ReplayOutcomes, AReadWithoutValuesCountsAsItsKindOfMiss)
{
    struct Case {
        const char* name;
        TSessionFile::TLink link;
        std::vector<TSessionFile::TEvent> events;
        std::uint8_t refusedWith;
        int panel;
    };
    const std::vector<TSessionFile::TEvent> serialRefused = {
        {0, TFrameKind::sent, frames::rtu(readLiveThree)}, {5, TFrameKind::received, frames::rtu("01 83 02")}};
    const std::vector<TSessionFile::TEvent> serialSilent = {{0, TFrameKind::sent, frames::rtu(readLiveThree)},
                                                            {200, TFrameKind::noReply, {}}};
    const std::vector<TSessionFile::TEvent> tcpRefused = {
        {0, TFrameKind::sent, frames::rtu(readLiveThree)}, {5, TFrameKind::received, frames::rtu("01 83 02")}};
    const std::vector<TSessionFile::TEvent> tcpSilent = {{0, TFrameKind::sent, frames::rtu(readLiveThree)},
                                                         {200, TFrameKind::noReply, {}}};
    const Case cases[] = {
        {"serial, refused", TSessionFile::TLink::serial, serialRefused, 2, 1},
        {"serial, silent", TSessionFile::TLink::serial, serialSilent, 0, 1},
        {"tcp, refused", TSessionFile::TLink::tcp, tcpRefused, 2, 0},
        {"tcp, silent", TSessionFile::TLink::tcp, tcpSilent, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkState state;
        NoReplayEvents events;
        TReplyIntake intake(state, events, 0x01);
        if (c.link == TSessionFile::TLink::serial)
            intake.setStoring(TReplyIntake::TStoring::registerByRegister);
        int panel = 0;
        intake.onPanelDue = [&] { ++panel; };
        TPollCycle::linkOpened(state);
        state.pollState = TPollState::live;
        TReplayRouter router(c.link, TFraming::rtu, 0x01);
        TReplayOutcomes outcomes(0x01);
        outcomes.onReadDone = [&](std::uint16_t first, const TLinkOutcome& o) { intake.readDone(first, o); };
        for (int round = 0; round < TReplyWatchdog::limit; ++round)
            for (const TSessionFile::TEvent& e : c.events)
                router.route(e, outcomes);
        EXPECT_TRUE(intake.silent());
        EXPECT_EQ(intake.refusedWith(), c.refusedWith);
        EXPECT_EQ(panel, c.panel * TReplyWatchdog::limit);
        EXPECT_EQ(state.liveBlock, false);
    }
}
