#pragma once
#include <chrono>
#include <cstdint>

class TSimRegisters;

// The generator set behind a simulated controller: mode, engine, contactors,
// mains, clock, hour meter and maintenance, written into the controller's live
// and status registers after every change. Time only moves through advance(),
// so the model is deterministic for the same calls.
//
// Sequence (state code in 32147):
//   64 engine stopped, no contactor closed;   66 cranking;
//   67 engine running, no contactor closed;   68 mains contactor closed;
//   69 generator contactor closed;            65 cooling down, 32130 = seconds left;
//   an active alarm shows its own code (1..15 stop the engine, others warn).
// In automatic mode a mains failure (voltage outside 32201..32202, or
// setMainsFailed) opens the mains contactor, waits 32217 s, cranks, lets the
// generator settle for 32208 s and closes the generator contactor. When the
// mains returns it is confirmed for 32203 s, the load goes back to the mains
// and the engine cools down for 32221 s before it stops.
class TSimGenset {
public:
    enum class Mode { automatic, manual, inhibit };
    enum class Engine { stopped, cranking, running, coolingDown };
    // The front panel's keys.
    enum class Key {
        mainsOpen,      // manual: open the mains contactor
        automatic,      // automatic mode
        manual,         // manual mode
        inhibit,        // inhibit: engine stopped, load on the mains
        reset,          // clear the alarms
        start,          // manual: start the engine
        stop,           // manual: stop the engine at once
        generatorClose, // manual: load onto the generator
        generatorOpen,  // manual: open the generator contactor
        mainsClose,     // manual: load onto the mains
    };

    struct TClock {
        int hour = 8, minute = 0, second = 0;
        int day = 1, month = 1, year = 26; // year: two digits
        int weekday = 0;                   // seventh word of the last clock write
    };

    // The registers outlive the model.
    explicit TSimGenset(TSimRegisters& registers);

    void advance(std::chrono::milliseconds elapsed);
    void press(Key key);
    // The preventive maintenance done: the hours to the next one start again
    // from the interval in 32261, due six months after the clock's date.
    void markMaintenance();

    void setClock(const TClock& clock);
    const TClock& clock() const { return clock_; }
    void setMainsFailed(bool failed);
    bool mainsFailed() const { return mainsFailed_; }
    // Demo script: the mains fails for 90 s in every 180 s of model time.
    void setMainsFailureCycle(bool on) { mainsFailureCycle_ = on; }
    // Alarm shown in 32147; codes 1..15 stop the engine (red), others warn (amber).
    void raiseAlarm(std::uint16_t code);

    Mode mode() const { return mode_; }
    Engine engine() const { return engine_; }
    bool mainsContactor() const { return mainsContactor_; }
    bool generatorContactor() const { return generatorContactor_; }

    // Writes the live registers (and the hours to maintenance) from the model.
    void updateLive();

private:
    void setNextMaintenanceDate();
    void step(std::int64_t ms);
    void stepSequence(std::int64_t ms);
    void stepClock(std::int64_t ms);
    void updateMaintenance();
    double mainsPhase(int phase) const;
    bool mainsDown() const;
    bool mainsHealthy() const;
    bool generatorReady() const;
    void startCooling();
    void stopEngine();

    TSimRegisters& registers_;

    TClock clock_;
    std::int64_t clockMs_ = 0;         // part of the current second
    std::int64_t nowMs_ = 0;           // model time since construction

    Mode mode_ = Mode::automatic;
    Engine engine_ = Engine::stopped;
    bool mainsFailed_ = false;
    bool mainsFailureCycle_ = false;
    bool mainsContactor_ = true;
    bool generatorContactor_ = false;
    std::uint16_t alarm_ = 0;
    std::int64_t phaseMs_ = 0;         // time spent in the current engine phase
    std::int64_t startWaitMs_ = 0;     // automatic: mains down, waiting to start
    std::int64_t mainsStableMs_ = 0;   // mains healthy this long
    std::int64_t coolLeftMs_ = 0;
    double rpm_ = 0;
    double waterTemp_ = 28;
    std::int64_t hourMeterMs_ = (1234LL * 3600 + 56 * 60 + 7) * 1000;
    std::uint16_t starts_ = 37;
    double energyKwh_ = 1234.5;         // energy delivered by the generator
    std::int64_t maintenanceMarkMs_ = hourMeterMs_ - 100LL * 3600 * 1000; // hour meter at the last mark
    std::uint16_t maintenanceInterval_ = 250; // hours, taken from 32261 when marked
    bool maintenanceMarked_ = false;
};
