// The poll cycle under faults, on both links: about one request in five is
// answered wrongly (silence, a flipped check, a reply split with gaps, a reply
// later than the time-out, a reply from another unit). Then, with the
// simulated controller frozen and the faults off, one clean cycle must leave
// every word the window holds equal to the controller's, and the title on line.
// R47_SOAK_CYCLES sets the number of poll requests per link.
#include "SimulatorWindow.h"

#include <random>

using namespace LinkHarness;

namespace {
class FaultSoak : public SimulatorWindowOnLink {};

TSimFaults randomFault(std::mt19937& random, TLinkMode mode, int timeoutMs)
{
    TSimFaults f;
    f.remaining = 1;
    // A pseudo-terminal carries a reply as one write; the split fault is the TCP gateway's.
    const int kinds = mode == TLinkMode::Tcp ? 5 : 4;
    switch (std::uniform_int_distribution<int>(0, kinds - 1)(random)) {
    case 0: f.noReply = true; break;
    case 1: f.badCrc = true; break;
    case 2: f.wrongAddress = true; break;
    case 3: f.delayMs = timeoutMs + 100; break;
    default:
        f.splitSegments = 3;
        f.splitPauseMs = 15;
        break;
    }
    return f;
}
} // namespace

TEST_P(FaultSoak, PollSurvivesFaultsAndEndsWithTheControllersWords)
{
    const int cycles = countFromEnvironment("R47_SOAK_CYCLES", 250);
    constexpr int pollMs = 60;
    constexpr int timeoutMs = 200;
    makeWindow(pollMs, timeoutMs, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return onLine(); }, waitMs));

    std::mt19937 random(47);
    int requests = 0;
    int faulted = 0;
    auto faultSome = [&] {
        ++requests;
        const bool fault = std::uniform_int_distribution<int>(0, 99)(random) < 20;
        faulted += fault ? 1 : 0;
        controller.faults() = fault ? randomFault(random, linkMode(), timeoutMs) : TSimFaults{.remaining = 0};
    };
    QMetaObject::Connection connection = onRequest(faultSome);

    const long memoryBefore = residentKiB();
    const double cpuBefore = cpuSeconds();
    const int fdsBefore = openFileDescriptors();
    // Time enough for every request to fail the slowest way, and then some.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests >= cycles; }, cycles * (timeoutMs + 200) + waitMs))
        << requests << " of " << cycles;
    const double cpu = cpuSeconds() - cpuBefore;

    // Freeze the controller, turn the faults off, ask for the status block
    // again, and let clean cycles run.
    QObject::disconnect(connection);
    controller.faults() = TSimFaults{.remaining = 0};
    simClock().stop();
    form->Button10Click(); // the status block is read again with the next step
    const int frozenAt = requests;
    int cleanRequests = 0;
    connection = onRequest([&] { ++cleanRequests; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return cleanRequests >= 5 && onLine(); }, waitMs))
        << form->windowTitle().toStdString();
    // Replies that were on their way before the freeze are past by now.
    QTest::qWait(2 * timeoutMs + 3 * pollMs);
    QObject::disconnect(connection);

    const TLinkState& state = form->linkState();
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("(On line)"))) << form->windowTitle().toStdString();
    for (std::uint16_t r = 32101; r <= 32150; ++r)
        EXPECT_EQ(state.reg(r), controller.reg(r)) << "register " << r;
    for (std::uint16_t r = 32501; r <= 32512; ++r)
        EXPECT_EQ(state.reg(r), controller.reg(r)) << "register " << r;
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    EXPECT_LE(openFileDescriptors(), fdsBefore);

    const long memoryAfter = residentKiB();
    std::printf("[ soak %s ] %d requests (%d faulted), then %d clean; CPU %.3f ms per cycle (window and simulator); "
                "resident memory %ld KiB at start, %ld KiB at end\n",
                linkMode() == TLinkMode::Tcp ? "tcp" : "serial", frozenAt, faulted, cleanRequests,
                1000.0 * cpu / frozenAt, memoryBefore, memoryAfter);
}

INSTANTIATE_TEST_SUITE_P(Links, FaultSoak, ::testing::Values(TSimLink::tcp, TSimLink::rtu), simLinkName);
