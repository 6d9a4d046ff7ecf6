#include "link/ReplyIntake.h"

#include "common/FrameBytes.h"
#include "link/ControllerRegisters.h"
#include "link/LinkState.h"
#include "link/PollCycle.h"
#include "link/PollEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct NoEvents : TPollEvents {
    void startParameterDecode() override {}
    void checkCommunicationPassword() override {}
    void applyPanelVariant(std::uint16_t) override {}
};

using Change = TReplyWatchdog::TChange;

struct ReplyIntakeTest : ::testing::Test {
    TLinkState state;
    NoEvents events;
    TReplyIntake intake{state, events, 0x01};
    int stored = 0;
    int panel = 0;
    std::vector<Change> changes;
    const QDateTime replyTime = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000);

    void SetUp() override
    {
        intake.onStored = [this] { ++stored; };
        intake.onPanelDue = [this] { ++panel; };
        intake.onWatchdogChanged = [this](Change c) { changes.push_back(c); };
        intake.clock = [this] { return replyTime; };
    }
    void open()
    {
        TPollCycle::linkOpened(state);
        state.pollState = TPollState::live; // the live block is polled
    }
    void feed(const frames::Bytes& bytes) { intake.tcpBytes(bytes.data(), bytes.size()); }
    std::uint16_t live(int k) const { return state.image[static_cast<std::size_t>(32101 - ControllerRegisters::imageFirst + k)]; }
};
} // namespace

TEST_F(ReplyIntakeTest, ATcpReplySplitAcrossReadsIsStoredOnceAndRedrawsThePanelOnce)
{
    open();
    intake.assembler().readRequested(32101, 3);
    const frames::Bytes reply = frames::rtu("01 03 06 00 0A 01 2C FF FE");
    feed({reply.begin(), reply.begin() + 4});
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(panel, 0);
    feed({reply.begin() + 4, reply.end()});
    EXPECT_EQ(live(0), 0x000A);
    EXPECT_EQ(live(1), 0x012C);
    EXPECT_EQ(live(2), 0xFFFE);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(panel, 1);
    EXPECT_EQ(intake.lastValidReply(), replyTime);
}

TEST_F(ReplyIntakeTest, ThreeMissesMakeTheValuesOldAndTheNextValidReplyBringsThemBack)
{
    open();
    intake.missed();
    intake.missed();
    EXPECT_TRUE(changes.empty());
    intake.missed();
    EXPECT_EQ(changes, std::vector<Change>{Change::wentSilent});
    intake.missed();
    EXPECT_EQ(changes, std::vector<Change>{Change::wentSilent});
    EXPECT_TRUE(intake.silent());
    EXPECT_FALSE(intake.lastValidReply().isValid());

    intake.serialRead(true, 32101, {7, 8});
    EXPECT_EQ(changes, (std::vector<Change>{Change::wentSilent, Change::cameBack}));
    EXPECT_FALSE(intake.silent());
    EXPECT_EQ(live(1), 8);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(intake.lastValidReply(), replyTime);
}

TEST_F(ReplyIntakeTest, TheSerialClientsOwnLimitMakesTheValuesOldAtOnce)
{
    open();
    intake.markSilent();
    intake.markSilent();
    EXPECT_EQ(changes, std::vector<Change>{Change::wentSilent});
    intake.restart();
    EXPECT_FALSE(intake.silent());
}

TEST_F(ReplyIntakeTest, AFailedSerialReadStoresNothingButTheLivePanelIsShownAgain)
{
    open();
    intake.serialRead(false, 32101, {7, 8});
    EXPECT_EQ(live(1), 0);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(panel, 1);
}

TEST_F(ReplyIntakeTest, NothingCountsWhileTheLinkIsClosed)
{
    intake.assembler().readRequested(32101, 1);
    feed(frames::rtu("01 03 02 12 34"));
    intake.serialRead(true, 32101, {7});
    for (int i = 0; i < 4; ++i)
        intake.missed();
    intake.markSilent();
    EXPECT_EQ(live(0), 0);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(panel, 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(intake.silent());
}

// The TCP link gave up on the read: its reply, when it comes, answers nothing
// and stores nothing; the next read's own reply is stored.
TEST_F(ReplyIntakeTest, ATcpReplyAfterItsReadTimedOutStoresNothing)
{
    open();
    intake.assembler().readRequested(32101, 3);
    intake.assembler().readExpired();
    intake.missed();
    feed(frames::rtu("01 03 06 00 0A 01 2C FF FE"));
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(panel, 0);
    EXPECT_EQ(live(0), 0);
    EXPECT_FALSE(intake.lastValidReply().isValid());

    intake.assembler().readRequested(32101, 3);
    feed(frames::rtu("01 03 06 00 0B 01 2D FF FF"));
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(live(0), 0x000B);
}
