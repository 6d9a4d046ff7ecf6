/*
 * Drives TPollCycle's static functions on a TLinkState: step chooses the next read from the poll
 * state, storeTcpBlock takes a whole reply block, storeSerialRegister takes one register at a
 * time, and linkOpened and linkClosed reset the state. Most tests call open() first, since step
 * returns nothing and replies are not stored while the link is closed. RecordedEvents counts the
 * TPollEvents calls the stores make, which is how the tests see a parameter decode, a password
 * check, a panel variant or a read-back. The tests cover the status, live, parameter and
 * status-without-code reads and how each moves the poll state on either transport.
 */
#include "link/PollCycle.h"
#include "link/PollEvents.h"
#include "link/WriteCheck.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {
// Keeps variant models and read-back blocks in arrival order so tests can check both order and
// repeats.
struct RecordedEvents : TPollEvents {
    int decodes = 0;
    int checks = 0;
    std::vector<std::uint16_t> variants;
    std::vector<std::uint8_t> readBacks;
    void startParameterDecode() override { ++decodes; }
    void readBackArrived(std::uint8_t block) override { readBacks.push_back(block); }
    void checkCommunicationPassword() override { ++checks; }
    void applyPanelVariant(std::uint16_t model) override { variants.push_back(model); }
};

struct PollCycleTest : ::testing::Test {
    TLinkState state;
    RecordedEvents events;

    // Returns n consecutive words from base, e.g. words(3, 10) gives 10, 11, 12, so each stored
    // word shows which register it landed in.
    std::vector<std::uint16_t> words(std::size_t n, std::uint16_t base = 1)
    {
        std::vector<std::uint16_t> w(n);
        std::iota(w.begin(), w.end(), base);
        return w;
    }
    void open()
    {
        TPollCycle::linkOpened(state);
    }
};
} // namespace

TEST_F(PollCycleTest, NothingIsRequestedWhileTheLinkIsClosed)
{
    EXPECT_FALSE(TPollCycle::step(state).has_value());
}

TEST_F(PollCycleTest, RequestByPollState)
{
    open();
    state.passwordAccepted = true;
    struct Case {
        std::uint8_t pollState;
        TPollRequest expected;
    };
    // Only the state-2 request has its third field set; states 0 and 9 get the same address and
    // count with it clear.
    const Case cases[] = {
        {1, {32501, 13, false}}, {2, {32101, 50, true}}, {3, {32201, 80, false}},
        {4, {32501, 12, false}}, {0, {32101, 50, false}}, {9, {32101, 50, false}},
    };
    for (const Case& c : cases) {
        state.pollState = static_cast<TPollState>(c.pollState);
        EXPECT_EQ(TPollCycle::step(state), c.expected) << int(c.pollState);
    }
}

TEST_F(PollCycleTest, PasswordNotAcceptedForcesTheStatusBlock)
{
    open();
    state.pollState = TPollState::live;
    state.passwordAccepted = false;
    // Besides forcing the status read, step rewrites the poll state itself.
    EXPECT_EQ(TPollCycle::step(state), (TPollRequest{32501, 13, false}));
    EXPECT_EQ(state.pollState, TPollState::status);
}

TEST_F(PollCycleTest, TcpStatusBlockMovesToLiveValuesAndTakesTheCodes)
{
    open();
    state.displayPage = 7;
    // Register 32501 + k gets k + 1 before the two codes are planted.
    auto w = words(13);
    w[9] = 0x1111;  // 32510
    w[12] = 0x4B37; // 32513
    ASSERT_TRUE(TPollCycle::storeTcpBlock(state, 32501, w, events));
    EXPECT_EQ(state.pollState, TPollState::live);
    // statusCopy is indexed from 1: element 1 holds the word of 32501.
    EXPECT_EQ(state.statusCopy[1], 1);
    EXPECT_EQ(state.reg(32513), 0x4B37);
    EXPECT_EQ(state.parameterCode1(), 0x1111);
    EXPECT_EQ(state.communicationCode(), 0x4B37);
    // Taking the status block also resets the display page, here from 7 to 1.
    EXPECT_EQ(state.displayPage, 1);
    EXPECT_EQ(events.checks, 1);
    EXPECT_EQ(events.decodes, 0);
    EXPECT_TRUE(events.variants.empty());

    // The 12-register status read holds no communication code: its copy becomes 0.
    w.pop_back();
    // Twelve words end at 32512, so 32510's code is taken again while 32513's copy is zeroed.
    ASSERT_TRUE(TPollCycle::storeTcpBlock(state, 32501, w, events));
    EXPECT_EQ(state.communicationCode(), 0);
    EXPECT_EQ(state.parameterCode1(), 0x1111);
}

TEST_F(PollCycleTest, TcpLiveAndParameterBlocks)
{
    open();
    // A live block stored during the parameter read leaves the poll state alone; the parameter
    // block then moves it to live and starts one decode.
    state.pollState = TPollState::parameters;
    const auto live = words(50, 1000);
    ASSERT_TRUE(TPollCycle::storeTcpBlock(state, 32101, live, events));
    EXPECT_TRUE(state.liveBlock);
    EXPECT_EQ(state.pollState, TPollState::parameters);
    // 32150 is word 49 of the block: 1000 + 49.
    EXPECT_EQ(state.reg(32150), 1049);
    EXPECT_EQ(events.decodes, 0);

    const auto params = words(80, 500);
    ASSERT_TRUE(TPollCycle::storeTcpBlock(state, 32201, params, events));
    EXPECT_EQ(state.pollState, TPollState::live);
    EXPECT_EQ(state.parameterCopy[0], 500);
    EXPECT_EQ(state.parameterCopy[79], 579);
    EXPECT_EQ(events.decodes, 1);
}

TEST_F(PollCycleTest, RepliesAfterTheLinkClosedAreNotStored)
{
    open();
    TPollCycle::linkClosed(state);
    const auto w = words(13);
    EXPECT_FALSE(TPollCycle::storeTcpBlock(state, 32501, w, events));
    TPollCycle::storeSerialRegister(state, 32513, 0x4B37, events);
    TPollCycle::storeSerialRegister(state, 32101, 7, events);
    // Element 0 is left out because linkClosed keeps it.
    for (std::size_t i = 1; i < state.image.size(); ++i)
        ASSERT_EQ(state.image[i], 0) << i;
    EXPECT_EQ(state.communicationCode(), 0);
    EXPECT_FALSE(state.liveBlock);
    EXPECT_EQ(events.checks, 0);
}

TEST_F(PollCycleTest, BlockBeyondTheImageIsRefused)
{
    open();
    const auto w = words(13);
    // The image runs from 32100 to 32600: 32590 + 12 = 32602 overruns it and 32000 starts below
    // it, while 32588 + 12 = 32600 ends on element 500, which gets the block's 13th word.
    EXPECT_FALSE(TPollCycle::storeTcpBlock(state, 32590, w, events));
    EXPECT_FALSE(TPollCycle::storeTcpBlock(state, 32000, w, events));
    EXPECT_TRUE(TPollCycle::storeTcpBlock(state, 32588, w, events));
    EXPECT_EQ(state.image[500], 13);
}

TEST_F(PollCycleTest, LinkCloseClearsAllButRegister32100)
{
    open();
    state.image.fill(0x5A5A);
    state.passwordAccepted = true;
    state.accessCodes = {1, 2, 3, 4};
    state.enteredCode = 0x1234;
    state.communicationPromptShown = true;
    state.pollState = TPollState::live;
    TPollCycle::linkClosed(state);
    EXPECT_FALSE(state.linkOpen);
    EXPECT_FALSE(state.passwordAccepted);
    EXPECT_FALSE(state.communicationPromptShown);
    EXPECT_EQ(state.enteredCode, TLinkState::noCodeEntered);
    // Closing zeroes the first and last access codes and keeps the middle two.
    EXPECT_EQ(state.accessCodes, (std::array<std::uint16_t, 4>{0, 2, 3, 0}));
    EXPECT_EQ(state.image[0], 0x5A5A);
    for (std::size_t i = 1; i < state.image.size(); ++i)
        ASSERT_EQ(state.image[i], 0) << i;
    // The poll state survives closing; only linkOpened sets it back to status and clears
    // liveBlock.
    EXPECT_EQ(state.pollState, TPollState::live); // the next opening sets 1
    state.liveBlock = true;
    open();
    EXPECT_EQ(state.pollState, TPollState::status);
    EXPECT_FALSE(state.liveBlock);
}

TEST_F(PollCycleTest, SerialParameterReadGoesThroughTheShortStatusRead)
{
    open();
    state.passwordAccepted = true;
    state.pollState = TPollState::parameters;
    // Register r gets r - 32000, so parameterCopy[64], register 32265, must hold 265.
    for (std::uint16_t r = 32201; r < 32281; ++r)
        TPollCycle::storeSerialRegister(state, r, static_cast<std::uint16_t>(r - 32000), events);
    // Unlike TCP, the serial parameter read ends in the 12-register status read and clears the
    // entered code.
    EXPECT_EQ(state.pollState, TPollState::statusWithoutCode);
    EXPECT_EQ(state.enteredCode, 0);
    EXPECT_EQ(events.decodes, 1); // on 32265 only
    EXPECT_EQ(state.parameterCopy[64], 265);
    EXPECT_EQ(TPollCycle::step(state), (TPollRequest{32501, 12, false}));
}

TEST_F(PollCycleTest, SerialStatusAppliesTheVariantOfItsModelCode)
{
    open();
    // Models 2 and 4 each apply their variant once; model 3 applies none.
    for (std::uint16_t model : {2, 4, 3}) {
        events.variants.clear();
        TPollCycle::storeSerialRegister(state, 32501, model, events);
        if (model == 3)
            EXPECT_TRUE(events.variants.empty());
        else
            EXPECT_EQ(events.variants, std::vector<std::uint16_t>{model});
    }
    // 32513 arrives last: the check sees its code, the copy of element 13 is cleared after.
    TPollCycle::storeSerialRegister(state, 32513, 0x4B37, events);
    EXPECT_EQ(state.communicationCode(), 0x4B37);
    EXPECT_EQ(state.statusCopy[13], 0);
    // Registers above 32520 are not stored.
    TPollCycle::storeSerialRegister(state, 32521, 9, events);
    // 32521 lies inside the image, so only the serial limit at 32520 keeps it out.
    EXPECT_EQ(state.reg(32521), 0);
}

// A status reply still on its way when the user asks for the parameters must
// not cancel the parameter read, on either link.
TEST_F(PollCycleTest, StatusReplyInFlightKeepsTheParameterRequest)
{
    // The state is reset per transport so the serial pass does not start from the TCP pass's
    // results.
    for (bool tcp : {true, false}) {
        SCOPED_TRACE(tcp ? "tcp" : "serial");
        state = TLinkState{};
        open();
        state.passwordAccepted = true;
        state.pollState = TPollState::parameters; // "Parametrização"
        if (tcp) {
            ASSERT_TRUE(TPollCycle::storeTcpBlock(state, 32501, words(12), events));
        } else {
            for (std::uint16_t r = 32501; r <= 32512; ++r)
                TPollCycle::storeSerialRegister(state, r, 0, events);
        }
        EXPECT_EQ(state.pollState, TPollState::parameters);
        const auto request = TPollCycle::step(state);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->firstRegister, 32201);
        EXPECT_EQ(request->count, 80);
    }
}

// A write that got no reply in time is confirmed by reading its block back: the
// block is asked for before the poll goes on, a reply to an older request of the
// same block does not count, and the parameter block read back does not reopen
// the page, on both links.
TEST_F(PollCycleTest, ReadBackOfAnUnconfirmedWrite)
{
    for (const bool tcp : {true, false}) {
        SCOPED_TRACE(tcp ? "tcp" : "serial");
        state = TLinkState{};
        events = RecordedEvents{};
        open();
        state.passwordAccepted = true;
        state.pollState = TPollState::statusWithoutCode;
        // Stores a block the way each transport delivers it: one TCP block, or one serial register
        // per word.
        const auto store = [&](std::uint16_t first, const std::vector<std::uint16_t>& w) {
            if (tcp) {
                TPollCycle::storeTcpBlock(state, first, w, events);
                return;
            }
            for (std::size_t k = 0; k < w.size(); ++k)
                TPollCycle::storeSerialRegister(state, static_cast<std::uint16_t>(first + k), w[k], events);
        };
        state.readBack = TReadBack::parameters | TReadBack::live;
        // A parameter block asked for before the failure is stored as usual... but not taken as the read-back.
        store(32201, words(80, 500));
        EXPECT_TRUE(events.readBacks.empty());
        events.decodes = 0;
        // Storing the parameters moved the poll state on (to live on TCP, to the short status read
        // on serial), so it is put back.
        state.pollState = TPollState::statusWithoutCode;

        // The pending read-back comes ahead of the poll, parameters before live, with the fourth
        // field set.
        EXPECT_EQ(TPollCycle::step(state), (TPollRequest{32201, 80, false, true}));
        store(32201, words(80, 700));
        EXPECT_EQ(events.readBacks, std::vector<std::uint8_t>{TReadBack::parameters});
        EXPECT_EQ(events.decodes, 0) << "a read-back does not open the page";
        EXPECT_EQ(state.parameterCopy[0], 700);
        EXPECT_EQ(state.pollState, TPollState::statusWithoutCode) << "the poll goes on where it was";

        EXPECT_EQ(TPollCycle::step(state), (TPollRequest{32101, 50, false, true}));
        store(32101, words(50));
        EXPECT_EQ(events.readBacks, (std::vector<std::uint8_t>{TReadBack::parameters, TReadBack::live}));
        // With both read-backs done, the flags are empty and the poll resumes its short status
        // read.
        EXPECT_EQ(state.readBack, 0);
        EXPECT_EQ(TPollCycle::step(state), (TPollRequest{32501, 12, false}));
    }
}
