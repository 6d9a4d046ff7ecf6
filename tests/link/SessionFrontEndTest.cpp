// A controller session driven by a front end that shows its unit (the
// window): the front end paces the poll and sends it through the link in
// force, hears the poll's consequences, and picks the serial line's rules.
#include "link/ControllerSession.h"

#include "link/ControllerRegisters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace R = ControllerRegisters;

// A link that is always open and only notes what it is asked, in a shared log.
struct NotingLink : TControllerLink {
    NotingLink(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void readHoldingRegisters(std::uint16_t first, std::uint16_t count) override
    {
        log.push_back(name + " read " + std::to_string(first) + " " + std::to_string(count));
    }
    void writeSingleRegister(std::uint16_t, std::uint16_t, TWritePurpose) override {}
    void writeMultipleRegisters(std::uint16_t, std::span<const std::uint16_t>, TWritePurpose) override {}
    void forgetPendingWrites() override {}
    int replyTimeoutMs() const override { return 200; }
    std::string name;
    std::vector<std::string>& log;
};

// The consequences the front end heard, in order.
struct FrontEndEvents : TPollEvents {
    std::vector<std::string> log;
    void startParameterDecode() override { log.push_back("decode"); }
    void checkCommunicationPassword() override { log.push_back("password"); }
    void applyPanelVariant(std::uint16_t model) override { log.push_back("variant " + std::to_string(model)); }
    void readBackArrived(std::uint8_t block) override { log.push_back("read-back " + std::to_string(block)); }
};

TLinkOutcome answeredWith(std::vector<std::uint16_t> words)
{
    TLinkOutcome o;
    o.kind = TLinkOutcome::TKind::answered;
    o.words = std::move(words);
    return o;
}

// A status block of `model` asking for no communication password.
TLinkOutcome statusOf(std::uint16_t model)
{
    std::vector<std::uint16_t> words(R::statusWithCodeCount, 0);
    words[0] = model;
    return answeredWith(words);
}
} // namespace

TEST(SessionFrontEnd, EachStepLeavesThroughTheLinkInForceAfterTheFrontEndHeardOfIt)
{
    std::vector<std::string> log;
    NotingLink own("own", log);
    NotingLink inForce("in force", log);
    TControllerSession session(own, R::serverAddress);
    session.onPollLeaving = [&](const TPollRequest& r) {
        log.push_back("leaving " + std::to_string(r.firstRegister) + (r.hideTransferPanel ? " live" : ""));
    };

    EXPECT_FALSE(session.pollStep(inForce)); // closed: nothing leaves
    session.linkOpened();
    const std::optional<TPollRequest> first = session.pollStep(inForce);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->firstRegister, R::statusFirst);
    session.take(R::serverAddress, R::statusFirst, statusOf(2));
    session.pollStep(inForce);

    const std::vector<std::string> expected = {
        "leaving 32501", "in force read 32501 13", "leaving 32101 live", "in force read 32101 50"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(session.pollsSent(), 2u);
    EXPECT_EQ(session.validReplies(), 1u);

    session.linkClosed();
    EXPECT_FALSE(session.pollStep(inForce));
    EXPECT_FALSE(session.state().linkOpen);
    EXPECT_FALSE(session.state().passwordAccepted);
    EXPECT_EQ(log.size(), expected.size());
}

// With the front end's events, what a reply asks for is the front end's to do
// (the password check among it); the session still notes the model.
// Without, the session does it itself.
TEST(SessionFrontEnd, ThePollsConsequencesGoToTheFrontEnd)
{
    std::vector<std::string> log;
    NotingLink own("own", log);
    for (const bool frontEnd : {true, false}) {
        SCOPED_TRACE(frontEnd);
        FrontEndEvents events;
        TControllerSession session(own, R::serverAddress);
        if (frontEnd)
            session.setPollEvents(&events);
        session.linkOpened();
        session.take(R::serverAddress, R::statusFirst, statusOf(4));
        EXPECT_EQ(session.modelCode(), 4);
        // The front end has not run the check yet: the password is not accepted.
        EXPECT_EQ(session.state().passwordAccepted, !frontEnd);
        session.mutableState().pollState = TPollState::parameters;
        session.take(R::serverAddress, R::parameterFirst, answeredWith(std::vector<std::uint16_t>(R::parameterCount, 7)));
        EXPECT_EQ(session.state().parameterCopy[0], 7);
        EXPECT_EQ(events.log, frontEnd ? (std::vector<std::string>{"variant 4", "password", "decode"})
                                       : std::vector<std::string>{});
    }
}

// The serial line's rules, as a mode of the session: the parameter block is
// stored register by register, after which the status is read again without
// the code and the entered code is cleared; a refused password drops the
// serial line without a notice, where the gateway's user is told why.
TEST(SessionFrontEnd, TheSerialLinesRulesAreAModeOfTheSession)
{
    struct Case {
        bool serial;
        TPollState afterParameters;
        std::uint16_t enteredCode;
        bool wrongPasswordNotice;
    };
    const Case cases[] = {
        {true, TPollState::statusWithoutCode, 0, false},
        {false, TPollState::live, 0x1234, true},
    };
    std::vector<std::string> log;
    NotingLink own("own", log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        TControllerSession session(own, R::serverAddress);
        session.setSerialLine(c.serial);
        EXPECT_EQ(session.serialLine(), c.serial);
        int panel = 0;
        session.onPanelDue = [&] { ++panel; };
        session.linkOpened();
        TLinkState& state = session.mutableState();
        state.passwordAccepted = true;
        state.pollState = TPollState::parameters;
        state.enteredCode = 0x1234;
        session.take(R::serverAddress, R::parameterFirst, answeredWith(std::vector<std::uint16_t>(R::parameterCount, 9)));
        EXPECT_EQ(state.pollState, c.afterParameters);
        EXPECT_EQ(state.enteredCode, c.enteredCode);
        panel = 0;

        // A failed live read: only the serial line's rules show the panel again.
        state.pollState = TPollState::live;
        TLinkOutcome timeout;
        timeout.kind = TLinkOutcome::TKind::timeout;
        session.take(R::serverAddress, R::liveFirst, timeout);
        EXPECT_EQ(panel, c.serial ? 1 : 0);

        // A communication code that does not match the one entered.
        state.accessCodes[3] = 0x4321;
        state.communicationPromptShown = true;
        state.enteredCode = 0x1111;
        const TCommunicationPasswordCheck::TStep step = session.passwordCheck().check();
        EXPECT_EQ(step.action, TCommunicationPasswordCheck::TAction::closeLink);
        EXPECT_EQ(step.showWrongPasswordNotice, c.wrongPasswordNotice);
    }
}

// A replayed reply is as old as its recording says; the watchdog's limit is the front end's.
TEST(SessionFrontEnd, TheFrontEndSetsTheClockAndTheWatchdogsLimit)
{
    std::vector<std::string> log;
    NotingLink own("own", log);
    TControllerSession session(own, R::serverAddress);
    qint64 nowMs = 1'765'000'000'000;
    session.setClock([&] { return QDateTime::fromMSecsSinceEpoch(nowMs); });
    session.setSilentAfterMs(5000);
    std::vector<TReplyWatchdog::TChange> changes;
    session.onWatchdogChanged = [&](TReplyWatchdog::TChange c) { changes.push_back(c); };
    session.linkOpened();
    session.take(R::serverAddress, R::statusFirst, statusOf(2));
    EXPECT_EQ(session.lastValidReply(), QDateTime::fromMSecsSinceEpoch(nowMs));

    // One miss, long enough after the last valid reply, makes the values old.
    nowMs += 6000;
    TLinkOutcome timeout;
    timeout.kind = TLinkOutcome::TKind::timeout;
    session.take(R::serverAddress, R::liveFirst, timeout);
    EXPECT_TRUE(session.valuesOld());
    EXPECT_EQ(changes, std::vector<TReplyWatchdog::TChange>{TReplyWatchdog::TChange::wentSilent});

    // The serial client's own count makes them old at once, on a fresh opening too.
    session.linkClosed();
    session.linkOpened();
    EXPECT_FALSE(session.valuesOld());
    session.markSilent();
    EXPECT_TRUE(session.valuesOld());
}
