/*
 * Tests TCommunicationPasswordCheck, which decides after each status reply whether a link
 * proceeds, must ask for a password, or must close. A table first runs one check() per situation
 * and compares the returned step and the TLinkState flags it leaves behind. Then Window stands in
 * for the main window: TPollCycle stores status replies and calls checkCommunicationPassword. On
 * showPrompt, Window runs a scripted prompt and passes its answer to answered(). These whole
 * connections cover replies during the prompt, wrong and cancelled answers, a link lost
 * mid-prompt, and a password removed meanwhile.
 */
#include "link/CommunicationPasswordCheck.h"

#include "link/ControllerRegisters.h"
#include "link/PasswordCodes.h"
#include "link/PollCycle.h"
#include "link/PollEvents.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace {

namespace R = ControllerRegisters;
using TAction = TCommunicationPasswordCheck::TAction;
using TLink = TCommunicationPasswordCheck::TLink;
using TStep = TCommunicationPasswordCheck::TStep;

// The controller's code and a code from the same word with a capital first letter. The wrong-code
// rows rely only on the two differing.
const std::uint16_t secret = TPasswordCodes::code(QStringLiteral("segredo"));
const std::uint16_t wrong = TPasswordCodes::code(QStringLiteral("Segredo"));

// ---------------------------------------------------------------- one check, many situations

struct CheckCase {
    const char* name;
    TLink link;
    bool linkOpen;
    // The controller's code, stored in accessCodes[3]; 0 means no password is asked for, as the
    // first row shows.
    std::uint16_t code;
    bool promptShown;
    bool pending;
    // The code the user gave; 0xFFFE in the rows where no answer has been given yet.
    std::uint16_t entered;
    bool acceptedBefore;
    // The step check() must return: its action, whether the request lines show, and whether the
    // wrong-password notice shows.
    TStep expected;
    bool accepted;
    bool promptShownAfter;
    bool pendingAfter;
};

// A wrong code on either link revokes an earlier acceptance and closes, but only tcp asks for the
// notice. A reply while the prompt is open, or after the link closed, asks for nothing more.
const CheckCase checkCases[] = {
    {"no password needed", TLink::serial, true, 0, false, false, 0xFFFE, false,
     {TAction::accepted, false, false}, true, false, false},
    {"first status reply opens the prompt", TLink::serial, true, secret, false, false, 0xFFFE, false,
     {TAction::showPrompt, true, false}, false, true, true},
    {"reply while the prompt is open", TLink::tcp, true, secret, true, true, 0xFFFE, false,
     {TAction::nothingMore, true, false}, false, true, true},
    {"matching code", TLink::serial, true, secret, true, false, secret, false,
     {TAction::accepted, true, false}, true, true, false},
    {"wrong code, serial: drop without a word", TLink::serial, true, secret, true, false, wrong, true,
     {TAction::closeLink, true, false}, false, true, false},
    {"wrong code, tcp: end and tell", TLink::tcp, true, secret, true, false, wrong, true,
     {TAction::closeLink, true, true}, false, true, false},
    {"late reply after the link closed", TLink::tcp, false, secret, false, false, 0xFFFE, false,
     {TAction::nothingMore, false, false}, false, false, false},
};

TEST(CommunicationPasswordCheck, OneCheck)
{
    for (const CheckCase& c : checkCases) {
        TLinkState state;
        state.linkOpen = c.linkOpen;
        state.accessCodes[3] = c.code;
        state.communicationPromptShown = c.promptShown;
        state.promptPending = c.pending;
        state.enteredCode = c.entered;
        state.passwordAccepted = c.acceptedBefore;
        TCommunicationPasswordCheck check(state, c.link);

        // In the second row the code is set and no prompt has been shown yet, so check() asks for
        // the prompt and sets both promptShown and promptPending.
        const TStep step = check.check();
        EXPECT_EQ(step.action, c.expected.action) << c.name;
        EXPECT_EQ(step.showRequestLines, c.expected.showRequestLines) << c.name;
        EXPECT_EQ(step.showWrongPasswordNotice, c.expected.showWrongPasswordNotice) << c.name;
        EXPECT_EQ(state.passwordAccepted, c.accepted) << c.name;
        EXPECT_EQ(state.communicationPromptShown, c.promptShownAfter) << c.name;
        EXPECT_EQ(state.promptPending, c.pendingAfter) << c.name;
        // In no row does check() itself change the entered code.
        EXPECT_EQ(state.enteredCode, c.entered) << c.name;
    }
}

// ---------------------------------------------------------------- whole connections

// Does what the window does with the check: on showPrompt it runs the modal
// prompt (here `prompt`, which may let more replies arrive) and resumes with its answer.
class Window : public TPollEvents {
public:
    Window(TLinkState& state, TLink link) : state(state), check(state, link) {}

    // TPollCycle calls this after it stores a status reply. prompt() may store more replies, which
    // re-enter this method while the first check is still waiting for its answer.
    void checkCommunicationPassword() override
    {
        TStep step = check.check();
        if (step.action == TAction::showPrompt) {
            ++prompts;
            step = check.answered(prompt());
        }
        if (step.action == TAction::closeLink)
            ++closes;
        if (step.showWrongPasswordNotice)
            ++notices;
    }
    void startParameterDecode() override {}
    void applyPanelVariant(std::uint16_t) override {}

    // Builds a status block of statusWithCodeCount words, all zero except word 0 set to 2 and the
    // code at index 12. It hands the block to TPollCycle as a TCP reply starting at statusFirst.
    void statusBlock(std::uint16_t code)
    {
        std::array<std::uint16_t, R::statusWithCodeCount> words{};
        words[0] = 2;
        words[12] = code;
        TPollCycle::storeTcpBlock(state, R::statusFirst, words, *this);
    }
    // Stores registers one at a time, as serial replies arrive, from statusFirst up to
    // communicationCode, with the code only in the last.
    void serialStatusReply(std::uint16_t code)
    {
        for (std::uint16_t r = R::statusFirst; r <= R::communicationCode; ++r)
            TPollCycle::storeSerialRegister(state, r, r == R::communicationCode ? code : 0, *this);
    }

    TLinkState& state;
    TCommunicationPasswordCheck check;
    // Set by each test; its return value is what answered() receives.
    std::function<std::optional<std::uint16_t>()> prompt;
    int prompts = 0;
    int closes = 0;
    int notices = 0;
};

class CommunicationPasswordCourse : public ::testing::Test {
protected:
    void SetUp() override { TPollCycle::linkOpened(state); }

    // The count of the next request the poll cycle would send, or 0 when it sends none.
    std::uint16_t nextRequestCount()
    {
        const auto request = TPollCycle::step(state);
        return request ? request->count : 0;
    }

    TLinkState state;
};

TEST_F(CommunicationPasswordCourse, RightPasswordWithRepliesDuringThePrompt)
{
    Window window(state, TLink::tcp);
    window.prompt = [&] {
        // The poll cycle keeps asking for the status block while the prompt is open.
        EXPECT_EQ(nextRequestCount(), R::statusWithCodeCount);
        window.statusBlock(secret);
        window.statusBlock(secret);
        EXPECT_FALSE(state.passwordAccepted);
        return TPasswordCodes::testa_senha(QStringLiteral("segredo"));
    };
    window.statusBlock(secret);

    EXPECT_EQ(window.prompts, 1);
    EXPECT_EQ(window.closes, 0);
    EXPECT_TRUE(state.passwordAccepted);
    EXPECT_FALSE(state.promptPending);
    EXPECT_EQ(state.enteredCode, secret);
    // Once the password is accepted, the poll cycle moves on from the status block to the live
    // block.
    EXPECT_EQ(nextRequestCount(), R::liveCount);

    // Later status replies on the same connection are accepted without asking again.
    window.statusBlock(secret);
    EXPECT_EQ(window.prompts, 1);
    EXPECT_TRUE(state.passwordAccepted);
}

TEST_F(CommunicationPasswordCourse, SerialRepliesAskOnceAndAcceptTheRightPassword)
{
    Window window(state, TLink::serial);
    window.prompt = [&] {
        window.serialStatusReply(secret);
        EXPECT_FALSE(state.passwordAccepted);
        return TPasswordCodes::testa_senha(QStringLiteral("segredo"));
    };
    window.serialStatusReply(secret);
    EXPECT_EQ(window.prompts, 1);
    EXPECT_EQ(window.closes, 0);
    EXPECT_TRUE(state.passwordAccepted);

    window.serialStatusReply(secret);
    EXPECT_EQ(window.prompts, 1);
    EXPECT_TRUE(state.passwordAccepted);
}

TEST_F(CommunicationPasswordCourse, WrongPasswordOverTcpEndsTheLinkWithOneNotice)
{
    Window window(state, TLink::tcp);
    // The wrong answer closes the link and shows the notice exactly once.
    window.prompt = [] { return TPasswordCodes::testa_senha(QStringLiteral("Segredo")); };
    window.statusBlock(secret);
    EXPECT_EQ(window.closes, 1);
    EXPECT_EQ(window.notices, 1);
    EXPECT_FALSE(state.passwordAccepted);

    // Replies still in flight before the socket has gone neither close again nor tell again.
    window.statusBlock(secret);
    window.statusBlock(secret);
    EXPECT_EQ(window.prompts, 1);
    EXPECT_EQ(window.closes, 1);
    EXPECT_EQ(window.notices, 1);

    // A new connection asks afresh, and a wrong answer there is told again.
    TPollCycle::linkClosed(state);
    TPollCycle::linkOpened(state);
    window.statusBlock(secret);
    EXPECT_EQ(window.prompts, 2);
    EXPECT_EQ(window.closes, 2);
    EXPECT_EQ(window.notices, 2);
}

TEST_F(CommunicationPasswordCourse, CancelClosesWithoutNotice)
{
    for (const TLink link : {TLink::serial, TLink::tcp}) {
        TLinkState fresh;
        TPollCycle::linkOpened(fresh);
        Window window(fresh, link);
        // "Cancela" and OK on an empty field give the same answer: close the link.
        window.prompt = [] { return TPasswordCodes::testa_senha(QString()); };
        window.statusBlock(secret);
        EXPECT_EQ(window.closes, 1);
        EXPECT_EQ(window.notices, 0);
        EXPECT_FALSE(fresh.promptPending);
        EXPECT_FALSE(fresh.passwordAccepted);
        // The cancelled prompt leaves the entered code at noCodeEntered.
        EXPECT_EQ(fresh.enteredCode, TLinkState::noCodeEntered);

        // The socket may take a moment to go: its last replies stay silent.
        window.statusBlock(secret);
        EXPECT_EQ(window.closes, 1);
        EXPECT_EQ(window.notices, 0);
    }
}

TEST_F(CommunicationPasswordCourse, LinkLostDuringThePromptLeavesNoTrace)
{
    Window window(state, TLink::tcp);
    window.prompt = [&] {
        // The link drops while the prompt is open, so the answer that follows must be discarded
        // without closing or telling.
        TPollCycle::linkClosed(state);
        return TPasswordCodes::testa_senha(QStringLiteral("segredo"));
    };
    window.statusBlock(secret);
    EXPECT_EQ(window.closes, 0);
    EXPECT_EQ(window.notices, 0);
    EXPECT_FALSE(state.promptPending);
    EXPECT_FALSE(state.passwordAccepted);
    EXPECT_EQ(state.enteredCode, TLinkState::noCodeEntered);

    // A reply that was still on its way changes nothing, and the next connection asks again.
    window.statusBlock(secret);
    // linkClosed also cleared promptShown, so the next opened link asks again, making two prompts
    // in all.
    EXPECT_FALSE(state.communicationPromptShown);
    TPollCycle::linkOpened(state);
    window.statusBlock(secret);
    EXPECT_EQ(window.prompts, 2);
}

TEST_F(CommunicationPasswordCourse, PasswordRemovedWhilePromptOpenIsAccepted)
{
    Window window(state, TLink::tcp);
    window.prompt = [&] {
        // While the prompt is open the controller reports code 0, and the nested check accepts.
        // The unrelated answer that follows then neither closes the link nor revokes the
        // acceptance.
        window.statusBlock(0);
        return TPasswordCodes::testa_senha(QStringLiteral("qualquer"));
    };
    window.statusBlock(secret);
    EXPECT_EQ(window.closes, 0);
    EXPECT_TRUE(state.passwordAccepted);
}

} // namespace
