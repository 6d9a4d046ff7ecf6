/*
 * Models a generator set and writes its state into the shared register store. Time enters only
 * through advance(), which cuts the elapsed span into steps of at most 100 ms; each step moves the
 * model clock, runs the contactor and engine sequence for the current mode, then eases rpm and
 * water temperature toward their targets and accrues run hours and energy. updateLive() runs after
 * every advance and after each state change (key, clock, mains, alarm) and recomputes the live
 * words, the LED word, the state code and the hours to maintenance from that state. Parameter
 * registers are read while the model runs, so a write to one takes effect at the next step.
 */
#include "sim/SimGenset.h"

#include "link/ControllerRegisters.h"
#include "sim/SimRegisters.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

namespace R = ControllerRegisters;

// Parameter registers that steer the model.
constexpr std::uint16_t pMainsMin = 32201;
// This and pMainsMin bound the healthy mains voltage, compared phase by phase in mainsHealthy().
constexpr std::uint16_t pMainsMax = 32202;
constexpr std::uint16_t pMainsConfirm = 32203;  // s before the mains takes the load back
constexpr std::uint16_t pGeneratorDelay = 32208; // s before the generator takes the load
constexpr std::uint16_t pStartWait = 32217;     // s of mains failure before cranking
constexpr std::uint16_t pCooling = 32221;       // s of cooling down
constexpr std::uint16_t pMaintenanceInterval = 32261;

// Capping the step keeps the sequence timing and the exponential easing at 100 ms resolution
// however long an advance is.
constexpr std::int64_t stepMs = 100;      // largest model step
constexpr std::int64_t crankMs = 2000;    // the engine catches after this much cranking
constexpr double ratedRpm = 1800;
constexpr std::int64_t cycleMs = 180000;  // mains failure script: period
// Within each 180 s period the scripted mains is down from 60 s to 150 s, that is for 90 s.
constexpr std::int64_t cycleDownFrom = 60000, cycleDownTo = 150000;

std::uint16_t signedWord(double value)
{
    // Rounds, then wraps through int16, so a negative value becomes a two's-complement word, e.g.
    // -5 becomes 0xFFFB.
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value)));
}

std::uint16_t unsignedWord(double value)
{
    // Rounds and clamps into 0..65535, so a negative value reads as 0.
    return static_cast<std::uint16_t>(std::clamp<long>(std::lround(value), 0, 0xFFFF));
}

// Magnitude of the difference of two phase voltages 120 degrees apart.
double lineVoltage(double a, double b)
{
    // For equal phases a this gives a·√3, e.g. 220 V phase-neutral gives about 381 V line-to-line.
    return std::sqrt(a * a + b * b + a * b);
}

bool shutdownAlarm(std::uint16_t alarm)
{
    // Codes 1 to 15 are shutdowns: they block starts and stop a running engine.
    return alarm >= 1 && alarm <= 15;
}

} // namespace

TSimGenset::TSimGenset(TSimRegisters& registers) : registers_(registers)
{
    // The maintenance due date comes from the default clock until setClock or markMaintenance
    // replaces it.
    setNextMaintenanceDate();
    updateLive();
}

void TSimGenset::press(Key key)
{
    // The mode is sampled before the switch; start, stop and the contactor keys act only in manual
    // mode.
    const bool manual = mode_ == Mode::manual;
    switch (key) {
    case Key::automatic: mode_ = Mode::automatic; break;
    case Key::manual: mode_ = Mode::manual; break;
    case Key::inhibit: mode_ = Mode::inhibit; break;
    case Key::reset: alarm_ = 0; break;
    case Key::start:
        // A start is refused while a shutdown alarm is held; the reset key clears it first.
        if (manual && engine_ == Engine::stopped && !shutdownAlarm(alarm_)) {
            engine_ = Engine::cranking;
            phaseMs_ = 0;
            ++starts_;
        }
        break;
    case Key::stop:
        if (manual && engine_ != Engine::stopped)
            stopEngine();
        break;
    case Key::generatorClose:
        // Closing the generator opens the mains first, so a key never leaves both contactors
        // closed.
        if (manual && generatorReady()) {
            mainsContactor_ = false;
            generatorContactor_ = true;
        }
        break;
    case Key::generatorOpen:
        if (manual)
            generatorContactor_ = false;
        break;
    case Key::mainsClose:
        // Closing the mains opens the generator first, and only while every mains phase is within
        // limits.
        if (manual && mainsHealthy()) {
            generatorContactor_ = false;
            mainsContactor_ = true;
        }
        break;
    case Key::mainsOpen:
        if (manual)
            mainsContactor_ = false;
        break;
    }
    updateLive();
}

void TSimGenset::markMaintenance()
{
    // Run hours count from the current hour meter, and the interval is read from the parameter
    // now, so a later write to that parameter has no effect until the next mark.
    maintenanceMarkMs_ = hourMeterMs_;
    maintenanceInterval_ = registers_.parameter(pMaintenanceInterval);
    maintenanceMarked_ = true;
    setNextMaintenanceDate();
    updateMaintenance();
}

// The next preventive maintenance falls six months after the clock's date.
void TSimGenset::setNextMaintenanceDate()
{
    // e.g. 31/08/24 plus six months gives 28/02/25, since QDate clamps to the last day of the
    // month.
    const QDate next = QDate(2000 + clock_.year, clock_.month, clock_.day).addMonths(6);
    registers_.setReg(32507, static_cast<std::uint16_t>(next.day()));
    registers_.setReg(32508, static_cast<std::uint16_t>(next.month()));
    registers_.setReg(32509, static_cast<std::uint16_t>(next.year() % 100));
}

void TSimGenset::updateMaintenance()
{
    // Whole hours run since the mark, truncated; the count shown never goes below 0, e.g. interval
    // 250 after 260 hours shows 0.
    const std::int64_t hoursRun = (hourMeterMs_ - maintenanceMarkMs_) / 3600000;
    registers_.setReg(32506, static_cast<std::uint16_t>(std::max<std::int64_t>(0, maintenanceInterval_ - hoursRun)));
}

// ---------------------------------------------------------------- time

void TSimGenset::advance(std::chrono::milliseconds elapsed)
{
    // A zero or negative span runs no step but still refreshes the live registers.
    std::int64_t left = elapsed.count();
    while (left > 0) {
        // e.g. 250 ms runs steps of 100, 100 and 50 ms.
        const std::int64_t dt = std::min(left, stepMs);
        step(dt);
        left -= dt;
    }
    updateLive();
}

bool TSimGenset::mainsDown() const
{
    // A forced failure overrides the script.
    if (mainsFailed_)
        return true;
    if (!mainsFailureCycle_)
        return false;
    // The script follows nowMs_, the model time since creation, not the controller's clock.
    const std::int64_t t = nowMs_ % cycleMs;
    return t >= cycleDownFrom && t < cycleDownTo;
}

// Phase-neutral mains voltage, with a slow deterministic wander.
double TSimGenset::mainsPhase(int phase) const
{
    if (mainsDown())
        return 0;
    const double t = static_cast<double>(nowMs_) / 1000.0;
    static constexpr double base[3] = {221, 219, 222};
    // Each phase wanders ±1.5 V with its own period (37, 42, 47 s) and offset, so the same model
    // time always gives the same voltages.
    return base[phase] + 1.5 * std::sin(2 * std::numbers::pi * t / (37.0 + 5 * phase) + phase);
}

bool TSimGenset::mainsHealthy() const
{
    for (int phase = 0; phase < 3; ++phase) {
        const long v = std::lround(mainsPhase(phase)); // judged as the register shows it
        // A single phase outside the min..max parameters makes the whole mains unhealthy.
        if (v < registers_.parameter(pMainsMin) || v > registers_.parameter(pMainsMax))
            return false;
    }
    return true;
}

bool TSimGenset::generatorReady() const
{
    // Ready only after the engine has run for the generator-delay parameter, e.g. 10 s needs
    // phaseMs_ of 10000.
    return engine_ == Engine::running && phaseMs_ >= std::int64_t{registers_.parameter(pGeneratorDelay)} * 1000;
}

void TSimGenset::startCooling()
{
    generatorContactor_ = false;
    engine_ = Engine::coolingDown;
    // The countdown length is taken from the cooling parameter at the moment cooling starts.
    coolLeftMs_ = std::int64_t{registers_.parameter(pCooling)} * 1000;
}

void TSimGenset::stopEngine()
{
    // Stopping opens the generator contactor and clears both timers.
    generatorContactor_ = false;
    engine_ = Engine::stopped;
    phaseMs_ = 0;
    coolLeftMs_ = 0;
}

void TSimGenset::step(std::int64_t ms)
{
    nowMs_ += ms;
    // Clock and sequence move before the physical values, so the easing below sees this step's
    // engine state.
    stepClock(ms);
    stepSequence(ms);

    const double dt = static_cast<double>(ms);
    double target = 0;
    if (engine_ == Engine::cranking)
        target = 250;
    else if (engine_ == Engine::running || engine_ == Engine::coolingDown)
        target = ratedRpm;
    // First-order lag with a 400 ms time constant: one 100 ms step from 0 toward 1800 covers about
    // 22%, roughly 398 rpm.
    rpm_ += (target - rpm_) * (1 - std::exp(-dt / 400.0));
    // Snapping to exactly 0 near rest lets updateLive zero the generator voltage and rpm.
    if (target == 0 && rpm_ < 5)
        rpm_ = 0;
    const bool turning = engine_ == Engine::running || engine_ == Engine::coolingDown;
    const double hot = turning ? 82.0 : 28.0;
    // Warms toward 82 with a 2 min time constant while turning and cools toward 28 with a 10 min
    // one when stopped.
    waterTemp_ += (hot - waterTemp_) * (1 - std::exp(-dt / (turning ? 120000.0 : 600000.0)));
    if (turning)
        hourMeterMs_ += ms;
    if (generatorContactor_)
        energyKwh_ += static_cast<std::int16_t>(registers_.reg(32149)) / 10.0 * dt / 3600000.0;
}

void TSimGenset::stepClock(std::int64_t ms)
{
    clockMs_ += ms;
    // Carries seconds into minutes and hours, and through QDate into the next day, month and year;
    // the weekday is left unchanged.
    while (clockMs_ >= 1000) {
        clockMs_ -= 1000;
        if (++clock_.second < 60)
            continue;
        clock_.second = 0;
        if (++clock_.minute < 60)
            continue;
        clock_.minute = 0;
        if (++clock_.hour < 24)
            continue;
        clock_.hour = 0;
        // e.g. 31/12/99 rolls to 01/01/00, since the year is kept modulo 100.
        const QDate next = QDate(2000 + clock_.year, clock_.month, clock_.day).addDays(1);
        clock_.day = next.day();
        clock_.month = next.month();
        clock_.year = next.year() % 100;
    }
}

void TSimGenset::stepSequence(std::int64_t ms)
{
    const bool healthy = mainsHealthy();
    // Counts how long the mains has been healthy without a break; any unhealthy step resets it to
    // 0.
    mainsStableMs_ = healthy ? mainsStableMs_ + ms : 0;
    if (!healthy)
        mainsContactor_ = false;

    switch (engine_) {
    case Engine::cranking:
        phaseMs_ += ms;
        // Cranking lasts crankMs of model time; running then restarts phaseMs_ from 0 to time the
        // generator delay.
        if (phaseMs_ >= crankMs) {
            engine_ = Engine::running;
            phaseMs_ = 0;
        }
        break;
    case Engine::running:
        phaseMs_ += ms;
        break;
    case Engine::coolingDown:
        coolLeftMs_ -= ms;
        if (coolLeftMs_ <= 0)
            stopEngine();
        break;
    case Engine::stopped:
        break;
    }

    // Inhibit stops the engine and keeps the load on the mains whenever the mains is healthy.
    if (mode_ == Mode::inhibit) {
        if (engine_ != Engine::stopped)
            stopEngine();
        if (healthy)
            mainsContactor_ = true;
    } else if (mode_ == Mode::automatic) {
        if (!healthy) {
            // The automatic start waits pStartWait seconds of failure; startWaitMs_ resets only
            // when the mains is healthy again.
            if (engine_ == Engine::stopped && !shutdownAlarm(alarm_)) {
                startWaitMs_ += ms;
                if (startWaitMs_ >= std::int64_t{registers_.parameter(pStartWait)} * 1000) {
                    engine_ = Engine::cranking;
                    phaseMs_ = 0;
                    ++starts_;
                }
            }
            if (engine_ == Engine::coolingDown) {
                // The mains failed again while cooling: the warm generator takes the load at once.
                engine_ = Engine::running;
                // Setting phaseMs_ to the full delay makes generatorReady() true at once.
                phaseMs_ = std::int64_t{registers_.parameter(pGeneratorDelay)} * 1000;
            }
            if (generatorReady())
                generatorContactor_ = true;
        } else {
            startWaitMs_ = 0;
            // Retransfer needs pMainsConfirm seconds of healthy mains, and then opens the
            // generator before closing the mains.
            if (!mainsContactor_ && mainsStableMs_ >= std::int64_t{registers_.parameter(pMainsConfirm)} * 1000) {
                generatorContactor_ = false;
                mainsContactor_ = true;
            }
            // Once the mains carries the load, a running engine goes to cooling and a cranking one
            // stops outright.
            if (mainsContactor_ && engine_ == Engine::running)
                startCooling();
            else if (mainsContactor_ && engine_ == Engine::cranking)
                stopEngine();
        }
    }
    // In every mode only a running engine keeps the generator contactor closed, so cooling opens
    // it.
    if (engine_ != Engine::running)
        generatorContactor_ = false;
}

// ---------------------------------------------------------------- live registers

void TSimGenset::updateLive()
{
    const double t = static_cast<double>(nowMs_) / 1000.0;
    const auto wander = [t](double period, double phase) {
        return std::sin(2 * std::numbers::pi * t / period + phase);
    };
    const bool healthy = mainsHealthy();
    const bool turning = engine_ == Engine::running || engine_ == Engine::coolingDown;

    double mains[3], generator[3];
    const double speed = std::min(1.0, rpm_ / ratedRpm);
    for (int i = 0; i < 3; ++i) {
        mains[i] = mainsPhase(i);
        // Generator voltage scales with speed, so it rises during cranking and run-up and is 0
        // only when stopped and at rest.
        generator[i] = engine_ == Engine::stopped && rpm_ == 0 ? 0 : (220 + 1.0 * wander(29 + 3 * i, i)) * speed;
    }
    // Frequency is in tenths of Hz, so 600 means 60.0 Hz.
    const double mainsHz = mainsDown() ? 0 : 600 + 1.2 * wander(23, 0);
    const double rpm = rpm_ == 0 ? 0 : rpm_ + (turning ? 2 * wander(11, 1) : 0);

    for (int i = 0; i < 3; ++i) {
        registers_.setReg(static_cast<std::uint16_t>(32101 + i), unsignedWord(mains[i]));
        registers_.setReg(static_cast<std::uint16_t>(32104 + i), unsignedWord(generator[i]));
        // Line voltages pair each phase with the next: 1-2, 2-3 and 3-1.
        registers_.setReg(static_cast<std::uint16_t>(32107 + i), unsignedWord(lineVoltage(mains[i], mains[(i + 1) % 3])));
        registers_.setReg(static_cast<std::uint16_t>(32110 + i), unsignedWord(lineVoltage(generator[i], generator[(i + 1) % 3])));
    }
    registers_.setReg(32116, unsignedWord(rpm / 3)); // 4 poles: 1800 rpm gives 60.0 Hz
    registers_.setReg(32117, unsignedWord(rpm));
    registers_.setReg(32118, unsignedWord(waterTemp_));
    registers_.setReg(32119, unsignedWord(turning ? 420 * speed + 8 * wander(17, 2) : 0)); // bar x100
    const double battery = engine_ == Engine::cranking ? 112 : turning ? 138 : 128;
    registers_.setReg(32120, unsignedWord(battery));
    // The clock is packed with the hour in the high byte of 32128, and seconds high and minutes
    // low in 32129.
    registers_.setReg(32128, static_cast<std::uint16_t>(clock_.hour << 8));
    registers_.setReg(32129, static_cast<std::uint16_t>((clock_.second << 8) | clock_.minute));
    const std::int64_t hourMeterS = hourMeterMs_ / 1000;
    // While cooling, 32130 shows the seconds of cooling left, rounded up; otherwise it holds the
    // high word of the run seconds, with the low word in 32131.
    registers_.setReg(32130, engine_ == Engine::coolingDown ? static_cast<std::uint16_t>((coolLeftMs_ + 999) / 1000)
                                                 : static_cast<std::uint16_t>(hourMeterS >> 16));
    registers_.setReg(32131, static_cast<std::uint16_t>(hourMeterS & 0xFFFF));
    registers_.setReg(32132, starts_);

    // The load, fed by whichever contactor is closed.
    const double* supply = mainsContactor_ ? mains : generatorContactor_ ? generator : nullptr;
    // Current flows only through a closed contactor; with both open every phase shows zero current
    // and power.
    static constexpr double baseCurrent[3] = {52, 48, 50};
    double totalP = 0, totalQ = 0;
    for (int i = 0; i < 3; ++i) {
        double current = 0, p = 0, q = 0, pf = 0;
        if (supply) {
            current = baseCurrent[i] * (1 + 0.08 * wander(53, 2 * i));
            pf = 0.92 + 0.02 * wander(71, i);
            // Apparent power per phase in kVA; p and q are stored in tenths, e.g. 220 V × 50 A
            // gives 11 kVA and at pf 0.92 p = 101 (10.1 kW).
            const double s = supply[i] * current / 1000.0;
            p = std::round(s * pf * 10);
            q = std::round(s * std::sqrt(1 - pf * pf) * 10);
        }
        registers_.setReg(static_cast<std::uint16_t>(32113 + i), unsignedWord(current));
        registers_.setReg(static_cast<std::uint16_t>(32135 + i), signedWord(p));
        registers_.setReg(static_cast<std::uint16_t>(32140 + i), signedWord(q));
        // The power factor is stored ×100, e.g. 92.
        registers_.setReg(static_cast<std::uint16_t>(32143 + i), signedWord(pf * 100));
        totalP += p;
        totalQ += q;
    }
    const double apparent = std::hypot(totalP, totalQ);
    // Total power factor ×100 from total P and Q; 0 when nothing flows.
    registers_.setReg(32146, signedWord(apparent > 0 ? 100 * totalP / apparent : 0));
    registers_.setReg(32149, signedWord(totalP));
    registers_.setReg(32150, signedWord(totalQ));
    // Energy in tenths of kWh split over two words, the high word in 32138.
    const auto energy = static_cast<std::uint32_t>(std::llround(energyKwh_ * 10));
    registers_.setReg(32138, static_cast<std::uint16_t>(energy >> 16));
    registers_.setReg(32139, static_cast<std::uint16_t>(energy & 0xFFFF));
    registers_.setReg(32148, unsignedWord(mainsHz));

    // LED word: bits 13..15 flash while the engine, generator or mains is in transition.
    const bool confirming = healthy && mode_ == Mode::automatic && !mainsContactor_
        && mainsStableMs_ < std::int64_t{registers_.parameter(pMainsConfirm)} * 1000;
    // confirming covers the automatic wait before retransfer, and settling covers a running engine
    // still inside the generator delay.
    const bool settling = engine_ == Engine::running && !generatorReady();
    std::uint16_t led = 0;
    const auto set = [&led](int bit, bool on) {
        if (on)
            led = static_cast<std::uint16_t>(led | (1u << bit));
    };
    set(1, healthy && !confirming);
    set(15, confirming);
    set(2, mainsContactor_);
    set(4, generatorContactor_);
    set(5, generatorReady() || engine_ == Engine::coolingDown);
    set(14, settling);
    set(6, turning);
    set(13, engine_ == Engine::cranking || engine_ == Engine::coolingDown);
    set(7, mode_ == Mode::automatic);
    set(8, mode_ == Mode::manual);
    set(9, mode_ == Mode::inhibit);
    set(11, alarm_ != 0 && !shutdownAlarm(alarm_));
    set(12, shutdownAlarm(alarm_));
    registers_.setReg(R::ledWord, led);

    // An alarm code takes precedence, then the engine phases, then whichever contactor carries the
    // load; 64 stays when none of them applies.
    std::uint16_t state = 64;
    if (alarm_ != 0)
        state = alarm_;
    else if (engine_ == Engine::cranking)
        state = 66;
    else if (engine_ == Engine::coolingDown)
        state = 65;
    else if (generatorContactor_)
        state = 69;
    else if (mainsContactor_)
        state = 68;
    else if (engine_ == Engine::running)
        state = 67;
    registers_.setReg(R::stateCode, state);

    // Hours to maintenance are rewritten along with the live values, so a setReg on 32506 lasts
    // only until the next update.
    updateMaintenance();
}

void TSimGenset::setClock(const TClock& clock)
{
    clock_ = clock;
    // The sub-second remainder is dropped, so the new time starts on a whole second.
    clockMs_ = 0;
    if (!maintenanceMarked_) // a fresh controller's due date follows its first clock setting
        setNextMaintenanceDate();
    updateLive();
}

void TSimGenset::setMainsFailed(bool failed)
{
    mainsFailed_ = failed;
    updateLive();
}

void TSimGenset::raiseAlarm(std::uint16_t code)
{
    alarm_ = code;
    // A shutdown alarm opens the generator and stops the engine at once, without cooling; a
    // warning leaves the sequence running.
    if (shutdownAlarm(code)) {
        generatorContactor_ = false;
        if (engine_ != Engine::stopped)
            stopEngine();
    }
    updateLive();
}

