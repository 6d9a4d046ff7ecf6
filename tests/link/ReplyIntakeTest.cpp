/*
 * Exercises TReplyIntake, which takes read results for a TLinkState, stores them through
 * TPollCycle and reports by callbacks: onStored after values were stored, onPanelDue when the live
 * panel is due again, and onWatchdogChanged when replies go silent or come back. The fixture tests
 * drive serialRead, missed, markSilent and restart. The outcome tests build a fresh intake per way
 * of taking a reply with take() and compare results with expectSame. Together they show that
 * readDone, register by register or as a block, leaves the same state, events and callbacks as
 * serialRead or storeTcpBlock do for the same words.
 */
#include "link/ReplyIntake.h"

#include "link/ControllerLink.h"
#include "link/ControllerRegisters.h"
#include "link/LinkState.h"
#include "link/PollCycle.h"
#include "link/PollEvents.h"

#include <gtest/gtest.h>

#include <string>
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
    // Declared after state and events, which it is built on, so both exist when it is constructed.
    TReplyIntake intake{state, events, 0x01};
    int stored = 0;
    int panel = 0;
    std::vector<Change> changes;
    // A fixed reply time lets lastValidReply be compared exactly.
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
    // Word k of the live block: register 32101 + k, shifted by the image's first register.
    std::uint16_t live(int k) const { return state.image[static_cast<std::size_t>(32101 - ControllerRegisters::imageFirst + k)]; }
};
} // namespace

TEST_F(ReplyIntakeTest, ThreeMissesMakeTheValuesOldAndTheNextValidReplyBringsThemBack)
{
    open();
    intake.missed();
    intake.missed();
    EXPECT_TRUE(changes.empty());
    // The third miss makes the values old; the fourth reports nothing new.
    intake.missed();
    EXPECT_EQ(changes, std::vector<Change>{Change::wentSilent});
    intake.missed();
    EXPECT_EQ(changes, std::vector<Change>{Change::wentSilent});
    EXPECT_TRUE(intake.silent());
    // No valid reply has arrived yet, so there is no time to report.
    EXPECT_FALSE(intake.lastValidReply().isValid());

    // Words 7 and 8 go to 32101 and 32102, hence live(1) is 8.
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
    // markSilent reports at once, and only the first call reports.
    intake.markSilent();
    EXPECT_EQ(changes, std::vector<Change>{Change::wentSilent});
    intake.restart();
    EXPECT_FALSE(intake.silent());
}

TEST_F(ReplyIntakeTest, AFailedSerialReadStoresNothingButTheLivePanelIsShownAgain)
{
    open();
    // A failed read stores nothing yet still makes the panel due.
    intake.serialRead(false, 32101, {7, 8});
    EXPECT_EQ(live(1), 0);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(panel, 1);
}

TEST_F(ReplyIntakeTest, NothingCountsWhileTheLinkIsClosed)
{
    TLinkOutcome answered;
    answered.kind = TLinkOutcome::TKind::answered;
    answered.words = {0x1234};
    // The link was never opened, so reads, misses and markSilent all have no effect.
    intake.readDone(32101, answered);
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

namespace {
// What the poll events were asked, in order.
struct IntakeEvents : TPollEvents {
    std::vector<std::string> log;
    void startParameterDecode() override { log.push_back("decode"); }
    void checkCommunicationPassword() override { log.push_back("password"); }
    void applyPanelVariant(std::uint16_t model) override { log.push_back("variant " + std::to_string(model)); }
};

// One way of taking a poll reply: where it leaves the link state, what it asked, how often the panel was due.
struct Taken {
    TLinkState state;
    std::vector<std::string> events;
    int panel = 0;
    int stored = 0;
};

// Builds a fresh state and intake and opens the link with the password accepted and the given poll
// state. It plants entered code 0x1234 so a test can see whether it gets cleared, then runs how
// and keeps the log.
template <class Take>
Taken take(std::uint8_t pollState, Take&& how)
{
    Taken t;
    IntakeEvents events;
    TReplyIntake intake(t.state, events, 0x01);
    intake.onPanelDue = [&] { ++t.panel; };
    intake.onStored = [&] { ++t.stored; };
    TPollCycle::linkOpened(t.state);
    t.state.passwordAccepted = true;
    t.state.pollState = static_cast<TPollState>(pollState);
    t.state.enteredCode = 0x1234;
    how(intake, t.state, events);
    t.events = events.log;
    return t;
}

// Compares every field the two ways of taking a reply could leave differently, plus the event log
// and the callback counts.
void expectSame(const Taken& a, const Taken& b)
{
    EXPECT_EQ(a.state.image, b.state.image);
    EXPECT_EQ(a.state.statusCopy, b.state.statusCopy);
    EXPECT_EQ(a.state.parameterCopy, b.state.parameterCopy);
    EXPECT_EQ(a.state.accessCodes, b.state.accessCodes);
    EXPECT_EQ(a.state.pollState, b.state.pollState);
    EXPECT_EQ(a.state.liveBlock, b.state.liveBlock);
    EXPECT_EQ(a.state.enteredCode, b.state.enteredCode);
    EXPECT_EQ(a.state.displayPage, b.state.displayPage);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.panel, b.panel);
    EXPECT_EQ(a.stored, b.stored);
}
} // namespace

// The whole link hands in every read as an outcome. Taken register by
// register, it must leave the window exactly where the serial client's read
// result did; taken as a block, where the gateway's reply did. The two
// transports' rules differ (after the parameters, the model's panel, the
// communication code's copy), so each keeps its own.
TEST(ReplyIntakeOutcome, AReadOutcomeIsStoredAsItsTransportsRepliesAlwaysWere)
{
    namespace R = ControllerRegisters;
    struct Case {
        const char* name;
        std::uint8_t pollState;
        std::uint16_t first;
        std::vector<std::uint16_t> words;
    };
    // Words seed, seed + 7, seed + 14 and so on; block(3, 100) gives 100, 107, 114.
    auto block = [](std::uint16_t count, std::uint16_t seed) {
        std::vector<std::uint16_t> w(count);
        for (std::uint16_t i = 0; i < count; ++i)
            w[i] = static_cast<std::uint16_t>(seed + 7 * i);
        return w;
    };
    std::vector<std::uint16_t> solvane = block(R::statusWithCodeCount, 100);
    solvane[0] = 4;       // 32501: R47 Solvane
    solvane[12] = 0xBEEF; // 32513: a communication code
    // A status block without the code, model word 2.
    std::vector<std::uint16_t> pmo = block(R::statusWithoutCodeCount, 300);
    pmo[0] = 2;
    const Case cases[] = {
        {"status with the code, R47 Solvane", 1, R::statusFirst, solvane},
        {"status without the code, R47 Pmo", 4, R::statusFirst, pmo},
        {"live", 2, R::liveFirst, block(R::liveCount, 1000)},
        {"parameters", 3, R::parameterFirst, block(R::parameterCount, 5000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkOutcome answered;
        answered.kind = TLinkOutcome::TKind::answered;
        answered.words = c.words;

        // Serial side: readDone taking the words one register at a time, against serialRead with
        // the same words.
        const Taken serialOutcome = take(c.pollState, [&](TReplyIntake& in, TLinkState&, TPollEvents&) {
            in.setStoring(TReplyIntake::TStoring::registerByRegister);
            in.readDone(c.first, answered);
        });
        const Taken serialResult = take(c.pollState, [&](TReplyIntake& in, TLinkState&, TPollEvents&) {
            in.serialRead(true, c.first, c.words);
        });
        expectSame(serialOutcome, serialResult);

        // TCP side: readDone without setStoring, against storeTcpBlock called directly.
        const Taken tcpOutcome = take(c.pollState, [&](TReplyIntake& in, TLinkState&, TPollEvents&) {
            in.readDone(c.first, answered);
        });
        const Taken tcpBlock = take(c.pollState, [&](TReplyIntake&, TLinkState& s, TPollEvents& e) {
            TPollCycle::storeTcpBlock(s, c.first, c.words, e);
        });
        // storeTcpBlock fires no intake callback, so the callback counts are taken from the
        // outcome itself and only state and events are compared.
        expectSame(tcpOutcome, {tcpBlock.state, tcpBlock.events, tcpOutcome.panel, tcpOutcome.stored});
        // A read stores once, even when the serial path stores register by register.
        EXPECT_EQ(tcpOutcome.stored, 1);
        EXPECT_EQ(serialOutcome.stored, 1);
    }

    // Where the two transports part: after the parameters the serial line
    // reads the status again without the code and clears the entered code; the
    // gateway goes back to the live values.
    TLinkOutcome parameters;
    parameters.kind = TLinkOutcome::TKind::answered;
    parameters.words = block(R::parameterCount, 5000);
    const Taken serial = take(3, [&](TReplyIntake& in, TLinkState&, TPollEvents&) {
        in.setStoring(TReplyIntake::TStoring::registerByRegister);
        in.readDone(R::parameterFirst, parameters);
    });
    const Taken tcp = take(3, [&](TReplyIntake& in, TLinkState&, TPollEvents&) { in.readDone(R::parameterFirst, parameters); });
    EXPECT_EQ(serial.state.pollState, TPollState::statusWithoutCode);
    EXPECT_EQ(serial.state.enteredCode, 0);
    EXPECT_EQ(tcp.state.pollState, TPollState::live);
    // TCP keeps the entered code that take() planted.
    EXPECT_EQ(tcp.state.enteredCode, 0x1234);
    EXPECT_EQ(serial.events, std::vector<std::string>{"decode"});
    EXPECT_EQ(tcp.events, std::vector<std::string>{"decode"});
}

// A failed read: the serial line shows the live panel again whatever the
// outcome, as its client always did, and both count the miss; a read that
// never left counts for nothing.
TEST(ReplyIntakeOutcome, AFailedReadCountsAsAMissOnBothTransports)
{
    struct Case {
        TReplyIntake::TStoring storing;
        TLinkOutcome::TKind kind;
        int panel;
        bool counted;
    };
    // Register-by-register storing makes the panel due on a timeout or an exception, and block
    // storing never does. A notSent read neither shows the panel nor counts as a miss.
    const Case cases[] = {
        {TReplyIntake::TStoring::registerByRegister, TLinkOutcome::TKind::timeout, 1, true},
        {TReplyIntake::TStoring::registerByRegister, TLinkOutcome::TKind::exception, 1, true},
        {TReplyIntake::TStoring::registerByRegister, TLinkOutcome::TKind::notSent, 0, false},
        {TReplyIntake::TStoring::block, TLinkOutcome::TKind::timeout, 0, true},
        {TReplyIntake::TStoring::block, TLinkOutcome::TKind::notSent, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.storing) << " " << int(c.kind));
        TLinkOutcome failed;
        failed.kind = c.kind;
        failed.exceptionCode = 2;
        int misses = 0;
        const Taken t = take(2, [&](TReplyIntake& in, TLinkState&, TPollEvents&) {
            in.setStoring(c.storing);
            in.onWatchdogChanged = [&](TReplyWatchdog::TChange) { ++misses; };
            // limit failed reads in a row, enough for the watchdog to go silent exactly once when
            // they count.
            for (int i = 0; i < TReplyWatchdog::limit; ++i)
                in.readDone(ControllerRegisters::liveFirst, failed);
        });
        // The panel count grows per read, so it is scaled by limit.
        EXPECT_EQ(t.panel, c.panel * TReplyWatchdog::limit);
        EXPECT_EQ(misses, c.counted ? 1 : 0); // the values went old once
        EXPECT_EQ(t.stored, 0);
    }
}
