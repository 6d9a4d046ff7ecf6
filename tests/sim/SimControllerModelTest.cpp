// The simulated controller's model: live values that agree with each other and
// with the state code and LED word while the sequences run.
#include "SimTestFrames.h"
#include "sim/SimController.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

using namespace std::chrono_literals;

namespace {

using Mode = TSimController::Mode;

// Mask for bit n of a 16-bit register word, e.g. bit(7) is 0x0080; the LED word 32133 is tested
// bit by bit with it.
constexpr std::uint16_t bit(int n) { return static_cast<std::uint16_t>(1u << n); }

// Reads a register as two's complement, so a raw 0xFFFF comes out as -1; the power, reactive power
// and power factor registers are summed and compared through this.
std::int16_t s16(const TSimController& sim, std::uint16_t reg)
{
    return static_cast<std::int16_t>(sim.reg(reg));
}

// Everything a panel shows at one moment must tell the same story.
void expectConsistent(const TSimController& sim, const std::string& when)
{
    SCOPED_TRACE(when);
    // The LED word and state code are read once, so every check below judges the same moment.
    const std::uint16_t led = sim.reg(32133);
    const std::uint16_t state = sim.reg(32147);
    const bool mainsContactor = led & bit(2);
    const bool generatorContactor = led & bit(4);
    const bool running = led & bit(6);

    // Exactly one of bits 7, 8 and 9 may be lit, never none and never two.
    EXPECT_EQ(std::popcount(static_cast<unsigned>(led & (bit(7) | bit(8) | bit(9)))), 1) << "one mode lamp";
    EXPECT_FALSE(mainsContactor && generatorContactor) << "contactors interlocked";
    EXPECT_EQ(mainsContactor, sim.mainsContactor());
    EXPECT_EQ(generatorContactor, sim.generatorContactor());
    // Only one way round: state 68 demands the mains contactor, but a closed mains contactor alone
    // does not demand state 68.
    if (state == 68) {
        EXPECT_TRUE(mainsContactor);
    }
    if (state == 69) {
        EXPECT_TRUE(generatorContactor);
        EXPECT_TRUE(running);
        EXPECT_TRUE(led & bit(5)) << "generator ok while loaded";
        EXPECT_NEAR(sim.reg(32117), 1800, 10);
        EXPECT_NEAR(sim.reg(32116), 600, 5);
        EXPECT_NEAR(sim.reg(32104), 220, 5);
    }
    if (state == 66 || state == 65) {
        EXPECT_TRUE(led & bit(13)) << "motor lamp flashes while cranking or cooling";
    }
    // Only when the engine is stopped and 32117 has also run down to 0 must the generator voltages
    // and oil pressure read zero; while it runs down they may not.
    if (sim.engine() == TSimController::Engine::stopped && sim.reg(32117) == 0) {
        EXPECT_EQ(sim.reg(32104), 0);
        EXPECT_EQ(sim.reg(32116), 0);
        EXPECT_EQ(sim.reg(32119), 0) << "no oil pressure";
        EXPECT_FALSE(running);
    }

    // The mains lamp is lit exactly when every phase lies within the limits 32201..32202.
    bool inLimits = true;
    for (std::uint16_t r = 32101; r <= 32103; ++r)
        inLimits = inLimits && sim.reg(r) >= sim.reg(32201) && sim.reg(r) <= sim.reg(32202);
    // Bit 15 is the flashing form of the mains lamp, so either bit counts as lit.
    EXPECT_EQ(bool(led & (bit(1) | bit(15))), inLimits);
    // 32148 is checked against 600 only while mains phase 1 reads non-zero.
    if (sim.reg(32101) == 0) {
        EXPECT_EQ(sim.reg(32148), 0) << "no mains, no frequency";
    } else {
        EXPECT_NEAR(sim.reg(32148), 600, 3);
    }
    // Phase-phase follows from the two phase-neutral voltages 120 degrees apart (about sqrt 3 times).
    const auto line = [&sim](std::uint16_t a, std::uint16_t b) {
        // Law of cosines for 120 degrees: x squared plus y squared plus x times y; with 220 V on
        // both phases this gives sqrt(3 x 48400), about 381 V.
        const double x = sim.reg(a), y = sim.reg(b);
        return std::sqrt(x * x + y * y + x * y);
    };
    for (std::uint16_t i = 0; i < 3; ++i) {
        // The pairing wraps, so phase 3 is paired with phase 1 (i = 2 gives next = 0).
        const std::uint16_t next = (i + 1) % 3;
        EXPECT_NEAR(sim.reg(32107 + i), line(32101 + i, 32101 + next), 1.5) << "mains phase " << i + 1;
        EXPECT_NEAR(sim.reg(32110 + i), line(32104 + i, 32104 + next), 1.5) << "generator phase " << i + 1;
    }

    // The load is fed when either contactor is closed; the currents in 32113..32115 then come from
    // that source.
    const bool fed = mainsContactor || generatorContactor;
    int sumP = 0, sumQ = 0;
    for (std::uint16_t i = 0; i < 3; ++i) {
        // Mains voltages are used when the mains contactor is closed, otherwise the generator's;
        // with neither closed the current and power must be zero anyway.
        const double volts = sim.reg(mainsContactor ? 32101 + i : 32104 + i);
        const double amps = sim.reg(32113 + i);
        // Power factor is in hundredths and power in tenths of a kW; e.g. 220 V, 40 A and 90 give
        // 7.92 kW, so the register must read 74 to 84.
        const double pf = s16(sim, 32143 + i) / 100.0;
        const double kw = s16(sim, 32135 + i) / 10.0;
        if (fed) {
            EXPECT_GT(amps, 30);
            EXPECT_GT(pf, 0.85);
            EXPECT_LE(pf, 1.0);
            EXPECT_NEAR(kw, volts * amps * pf / 1000, 0.5) << "phase " << i + 1;
        } else {
            EXPECT_EQ(amps, 0);
            EXPECT_EQ(kw, 0);
        }
        // The raw tenths are summed, so the totals in 32149 and 32150 must match exactly, with no
        // rounding slack.
        sumP += s16(sim, 32135 + i);
        sumQ += s16(sim, 32140 + i);
    }
    EXPECT_EQ(s16(sim, 32149), sumP);
    EXPECT_EQ(s16(sim, 32150), sumQ);
    if (fed) {
        // Total power factor is P over the length of (P, Q); the 0.011 tolerance allows for the
        // register's rounding to hundredths.
        EXPECT_NEAR(s16(sim, 32146) / 100.0, sumP / std::hypot(sumP, sumQ), 0.011);
    }
}

// Steps the model and returns the state codes it went through, each once.
std::vector<std::uint16_t> runFor(TSimController& sim, std::chrono::milliseconds total,
                                  const std::string& label)
{
    // The state on entry is recorded first, so the list always starts with it, e.g. 68 from a
    // fresh model.
    std::vector<std::uint16_t> states{sim.reg(32147)};
    // Whole 250 ms steps only: a total of 1100 ms runs steps starting at 0, 250, 500, 750 and
    // 1000, i.e. 1250 ms.
    for (auto t = 0ms; t < total; t += 250ms) {
        sim.advance(250ms);
        expectConsistent(sim, label + " at " + std::to_string((t + 250ms).count()) + " ms");
        // Only changes are appended; a state entered again after another one appears again, as the
        // 68 at both ends of the scripted cycle shows.
        if (sim.reg(32147) != states.back())
            states.push_back(sim.reg(32147));
    }
    return states;
}

// The model must already be consistent before anything has been advanced, and the fresh state is
// the one expectConsistent ties to a closed mains contactor.
TEST(SimControllerModel, StartsInAutomaticWithTheMainsFeedingTheLoad)
{
    TSimController sim;
    expectConsistent(sim, "start");
    EXPECT_EQ(sim.reg(32147), 68);
    // Exact equality: apart from bits 1, 2 and 7 nothing is lit at start.
    EXPECT_EQ(sim.reg(32133), bit(1) | bit(2) | bit(7));
    EXPECT_EQ(sim.reg(32117), 0);
    // 32501 is the register that the line and pseudo-terminal tests read as the model code; a
    // fresh model gives 2.
    EXPECT_EQ(sim.reg(32501), 2);
    // Every register in 32201..32280 must start with bit 15 clear.
    for (std::uint16_t r = 32201; r <= 32280; ++r)
        EXPECT_FALSE(sim.reg(r) & 0x8000) << "register " << r;
}

TEST(SimControllerModel, MainsFailureStartsTheSetAndItsReturnStopsIt)
{
    TSimController sim;
    // Two seconds of checked running before the failure, so the sequence below starts from a
    // settled state 68.
    runFor(sim, 2s, "settled");
    sim.setMainsFailed(true);
    EXPECT_EQ(runFor(sim, 20s, "mains failed"), (std::vector<std::uint16_t>{68, 64, 66, 67, 69}));
    EXPECT_EQ(sim.reg(32132), 38) << "one more start";
    // Generator settling after cranking: its lamp flashed, then went steady with the load.
    EXPECT_EQ(sim.reg(32133) & (bit(4) | bit(5) | bit(6) | bit(14)), bit(4) | bit(5) | bit(6));

    sim.setMainsFailed(false);
    // One second after the return the set still carries the load, with the mains lamp flashing
    // rather than steady.
    sim.advance(1s);
    EXPECT_TRUE(sim.reg(32133) & bit(15)) << "mains lamp flashes while the return is confirmed";
    EXPECT_FALSE(sim.reg(32133) & bit(1));
    EXPECT_EQ(sim.reg(32147), 69);
    // 60 s covers the return confirmation and the default cooling time, ending with state 68 and
    // the engine stopped.
    EXPECT_EQ(runFor(sim, 60s, "mains back"), (std::vector<std::uint16_t>{69, 65, 68}));
    EXPECT_EQ(sim.engine(), TSimController::Engine::stopped);
}

TEST(SimControllerModel, CoolingDownCountsItsSecondsIn32130)
{
    TSimController sim;
    // Forty seconds of cooling, so exactly 40 one-second samples should be taken in state 65.
    sim.setReg(32221, 40); // cooling time
    sim.setMainsFailed(true);
    sim.advance(20s);
    ASSERT_EQ(sim.reg(32147), 69);
    sim.setMainsFailed(false);
    std::vector<std::uint16_t> remaining;
    // The 80-step cap keeps the loop finite if state 68 is never reached.
    for (int i = 0; i < 80 && sim.reg(32147) != 68; ++i) {
        sim.advance(1s);
        if (sim.reg(32147) == 65)
            remaining.push_back(sim.reg(32130));
    }
    ASSERT_EQ(remaining.size(), 40u);
    EXPECT_EQ(remaining.front(), 40);
    EXPECT_EQ(remaining.back(), 1);
    for (std::size_t i = 1; i < remaining.size(); ++i)
        EXPECT_EQ(remaining[i], remaining[i - 1] - 1);
    // Afterwards 32130 is the hour meter's high word again.
    const std::uint32_t seconds = (std::uint32_t{sim.reg(32130)} << 16) | sim.reg(32131);
    EXPECT_GT(seconds, 1234u * 3600);
}

TEST(SimControllerModel, ManualKeysStartLoadAndStopTheEngine)
{
    TSimController sim;
    sim.pressKey(TSimController::keyManual);
    EXPECT_EQ(sim.reg(32133) & (bit(7) | bit(8) | bit(9)), bit(8));

    // The start key changes the state at once, without any advance.
    sim.pressKey(TSimController::keyStart);
    EXPECT_EQ(sim.reg(32147), 66);
    runFor(sim, 3s, "cranked");
    EXPECT_EQ(sim.engine(), TSimController::Engine::running);
    EXPECT_EQ(sim.reg(32147), 68) << "mains still feeds the load";

    // Closing onto a generator that has not settled is refused; bit 14 is lit instead.
    sim.pressKey(TSimController::keyGeneratorClose);
    EXPECT_FALSE(sim.generatorContactor()) << "generator not settled yet";
    EXPECT_TRUE(sim.reg(32133) & bit(14));

    runFor(sim, 6s, "settled");
    // After 6 s the same key closes the generator, and the mains contactor opens in the same call.
    sim.pressKey(TSimController::keyGeneratorClose);
    EXPECT_EQ(sim.reg(32147), 69);
    EXPECT_FALSE(sim.mainsContactor());
    runFor(sim, 2s, "loaded");
    EXPECT_GT(sim.reg(32118), 28) << "water warms up";
    EXPECT_NEAR(sim.reg(32119), 420, 15) << "oil pressure";
    EXPECT_EQ(sim.reg(32120), 138) << "charging";

    // Stop opens the generator contactor at once; the speed in 32117 needs the following 5 s to
    // reach 0.
    sim.pressKey(TSimController::keyStop);
    EXPECT_EQ(sim.reg(32147), 64);
    EXPECT_FALSE(sim.generatorContactor());
    runFor(sim, 5s, "stopped");
    EXPECT_EQ(sim.reg(32117), 0);

    // In manual mode the mains keys switch between 68 and 64 at once.
    sim.pressKey(TSimController::keyMainsClose);
    EXPECT_EQ(sim.reg(32147), 68);
    sim.pressKey(TSimController::keyMainsOpen);
    EXPECT_EQ(sim.reg(32147), 64);
}

TEST(SimControllerModel, ManualKeysDoNothingInAutomatic)
{
    TSimController sim;
    // In automatic mode each key is still recorded as the last key code but changes nothing, even
    // after 3 s.
    for (auto key : {TSimController::keyStart, TSimController::keyGeneratorClose, TSimController::keyMainsOpen}) {
        sim.pressKey(key);
        sim.advance(3s);
        EXPECT_EQ(sim.reg(32147), 68) << "key " << int(key);
        EXPECT_EQ(sim.lastKeyCode(), key);
    }
}

TEST(SimControllerModel, InhibitStopsARunningSetAndKeepsItStopped)
{
    TSimController sim;
    sim.setMainsFailed(true);
    sim.advance(20s);
    ASSERT_EQ(sim.reg(32147), 69);
    sim.pressKey(TSimController::keyInhibit);
    sim.advance(1s);
    EXPECT_EQ(sim.reg(32147), 64);
    // Among bits 4, 6 and 9 only 9 remains: generator open, engine not running.
    EXPECT_EQ(sim.reg(32133) & (bit(4) | bit(6) | bit(9)), bit(9));
    runFor(sim, 30s, "inhibited without mains");
    EXPECT_EQ(sim.engine(), TSimController::Engine::stopped);
    EXPECT_EQ(sim.reg(32117), 0);
}

TEST(SimControllerModel, ShutdownAlarmStopsTheSetUntilReset)
{
    TSimController sim;
    sim.setMainsFailed(true);
    sim.advance(20s);
    // The alarm code itself becomes the state code, and the generator contactor opens without any
    // advance.
    sim.raiseAlarm(3); // high temperature
    EXPECT_EQ(sim.reg(32147), 3);
    EXPECT_TRUE(sim.reg(32133) & bit(12));
    EXPECT_FALSE(sim.generatorContactor());
    sim.advance(30s);
    EXPECT_EQ(sim.engine(), TSimController::Engine::stopped) << "no restart while the alarm stands";

    sim.pressKey(TSimController::keyReset);
    EXPECT_FALSE(sim.reg(32133) & (bit(11) | bit(12)));
    // The mains is still failed, so after reset the set restarts from 64 without passing through
    // 68.
    EXPECT_EQ(runFor(sim, 20s, "after reset"), (std::vector<std::uint16_t>{64, 66, 67, 69}));

    sim.raiseAlarm(38); // a warning: the set keeps running
    sim.advance(1s);
    EXPECT_EQ(sim.reg(32147), 38);
    // This code lights bit 11 but not 12 and leaves the generator contactor closed.
    EXPECT_EQ(sim.reg(32133) & (bit(4) | bit(11) | bit(12)), bit(4) | bit(11));
}

TEST(SimControllerModel, MainsOutsideItsParameterLimitsCountsAsAFailure)
{
    TSimController sim;
    // With the minimum above the present mains voltage the mains lamp goes out, and the set starts
    // exactly as on a real failure.
    sim.setReg(32201, 230); // minimum above the present voltage
    EXPECT_EQ(runFor(sim, 20s, "low mains"), (std::vector<std::uint16_t>{68, 64, 66, 67, 69}));
}

TEST(SimControllerModel, ClockRunsAndRollsOverTheYear)
{
    TSimController sim;
    // 23:59:58 on 31 December: 1.5 s gives 23:59:59 and 3 s gives 00:00:01, so the half second is
    // carried over.
    sim.setClock({23, 59, 58, 31, 12, 26, 4});
    sim.advance(1500ms);
    // 32129 holds the seconds in its high byte and the minutes in its low byte.
    EXPECT_EQ(sim.reg(32129), (59 << 8) | 59);
    sim.advance(1500ms);
    // The hour sits in the high byte of 32128.
    EXPECT_EQ(sim.reg(32128) >> 8, 0);
    EXPECT_EQ(sim.reg(32129), (1 << 8) | 0);
    EXPECT_EQ(sim.clock().day, 1);
    EXPECT_EQ(sim.clock().month, 1);
    EXPECT_EQ(sim.clock().year, 27);
    // From 00:00:01 this reaches 05:02:01: hour 5 and minute 2.
    sim.advance(std::chrono::hours(5) + 2min);
    EXPECT_EQ(sim.reg(32128) >> 8, 5);
    EXPECT_EQ(sim.reg(32129) & 0xFF, 2);
}

TEST(SimControllerModel, HourMeterAndMaintenanceCountOnlyRunningHours)
{
    TSimController sim;
    // The 32-bit meter counts seconds, as the 3 * 3600 below shows.
    const auto hourMeter = [&sim] { return (std::uint32_t{sim.reg(32130)} << 16) | sim.reg(32131); };
    const std::uint32_t atStart = hourMeter();
    const std::uint16_t dueIn = sim.reg(32506);
    sim.advance(std::chrono::hours(2));
    // Two hours with the mains feeding and the engine stopped leave the meter unchanged.
    EXPECT_EQ(hourMeter(), atStart);

    sim.setMainsFailed(true);
    sim.advance(20s); // start wait and cranking: 5 s of them not running
    const std::uint32_t loaded = hourMeter();
    sim.advance(std::chrono::hours(3));
    EXPECT_EQ(hourMeter(), loaded + 3 * 3600);
    // The maintenance count in 32506 drops by one per running hour.
    EXPECT_EQ(sim.reg(32506), dueIn - 3);
    EXPECT_GT(sim.reg(32139), 12345) << "generator energy grows";
}

TEST(SimControllerModel, ScriptedMainsFailureRunsTheWholeCycle)
{
    TSimController sim;
    sim.setMainsFailureCycle(true);
    // 200 s covers failure, start, loading, return, cooling and stop without any further call.
    const auto states = runFor(sim, 200s, "scripted cycle");
    EXPECT_EQ(states, (std::vector<std::uint16_t>{68, 64, 66, 67, 69, 65, 68}));
}

TEST(SimControllerModel, SameCallsGiveTheSameRegisters)
{
    TSimController a, b;
    // Both models get the same calls in the same order, so any difference in 32100..32600 would
    // mean the model depends on something other than those calls.
    for (TSimController* sim : {&a, &b}) {
        sim->advance(1234ms);
        sim->setMainsFailed(true);
        sim->advance(17s);
        sim->pressKey(TSimController::keyManual);
        sim->advance(777ms);
    }
    for (std::uint16_t r = 32100; r <= 32600; ++r)
        EXPECT_EQ(a.reg(r), b.reg(r)) << "register " << r;
}

TEST(SimControllerModel, RealTimeFromSeveralDriversIsCountedOnce)
{
    TSimController sim;
    sim.setClock({10, 0, 0, 1, 1, 26, 0});
    sim.followRealTime(1000); // the first reading only sets the mark
    // The readings 1000, 3000, 3000, 2500 and 6000 add 2, 0, 0 and 3 seconds, so 5 s in all.
    sim.followRealTime(3000);
    sim.followRealTime(3000); // a second driver at the same moment
    sim.followRealTime(2500); // a late reading never goes back
    sim.followRealTime(6000);
    EXPECT_EQ(sim.clock().second, 5);
    sim.forgetRealTime();
    // After forgetting, the first reading only sets a new mark, so the clock does not jump ahead
    // by 94 s.
    sim.followRealTime(100000);
    EXPECT_EQ(sim.clock().second, 5);
}

} // namespace
