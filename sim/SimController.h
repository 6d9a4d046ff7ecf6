#pragma once
#include "sim/SimFaults.h"
#include "sim/SimReply.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The simulated R47 controller: its holding registers 32100..32600 and a small
// generator-set model that keeps the live registers moving. Time only moves
// through advance(), so the model is deterministic for the same calls; a
// real-time driver (TSimClock) calls advance() from a timer.
//
// Registers it holds (function 3, any range inside 32100..32600):
//   32101..32150 live values, recomputed on every advance() and state change
//                (32506, hours to maintenance, too): setReg on them lasts until then;
//   32201..32280 parameters (defaults plausible for the model; bit 15 set on
//                the protected ones, and kept through writes);
//   32501..32513 status (model, serial data, maintenance, password codes).
// Writes it accepts:
//   16 at 20100, 7 words: clock hour, minute, second, day, month, yy, weekday
//                         (the seventh word is kept but has no effect);
//   6 at 20106 value 200: mark the preventive maintenance done (any other
//                         value is refused with exception 3);
//   6 at 20108 value 0..9: a key of the front panel, see KeyCode;
//   6 or 16 anywhere inside 20201..20265: stored into 32201..32265 (a
//                         protected word keeps its protection bit).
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
//
// Not thread-safe: use it from the thread that owns the servers.
class TSimController {
public:
    // Key codes written to 20108.
    enum KeyCode : std::uint8_t {
        keyMainsOpen = 0,   // manual: open the mains contactor
        keyAutomatic = 1,   // automatic mode
        keyManual = 2,      // manual mode
        keyInhibit = 3,     // inhibit: engine stopped, load on the mains
        keyReset = 4,       // clear the alarms
        keyStart = 5,       // manual: start the engine
        keyStop = 6,        // manual: stop the engine at once
        keyGeneratorClose = 7, // manual: load onto the generator
        keyGeneratorOpen = 8,  // manual: open the generator contactor
        keyMainsClose = 9,  // manual: load onto the mains
    };

    enum class Mode { automatic, manual, inhibit };
    enum class Engine { stopped, cranking, running, coolingDown };

    struct TWriteRecord {
        std::uint8_t address = 0;       // unit address of the request (0 = broadcast)
        std::uint8_t function = 0;      // 6 or 16
        std::uint16_t first = 0;        // first register written
        std::vector<std::uint16_t> values;
        std::uint8_t exceptionCode = 0; // 0 = accepted and applied
    };

    struct TClock {
        int hour = 8, minute = 0, second = 0;
        int day = 1, month = 1, year = 26; // year: two digits
        int weekday = 0;                   // seventh word of the last clock write
    };

    TSimController();

    // Modbus: reply PDU (function code + data) or nullopt for no reply.
    std::optional<std::vector<std::uint8_t>> handlePdu(std::uint8_t address, const std::vector<std::uint8_t>& pdu);
    // handlePdu with the faults applied; what every transport calls.
    TSimReply serve(std::uint8_t address, const std::vector<std::uint8_t>& pdu);

    void advance(std::chrono::milliseconds elapsed);
    // Advances by the time passed since the previous call with a monotonic
    // clock reading; several drivers may call it without double counting.
    void followRealTime(std::int64_t monotonicMs);
    void forgetRealTime() { realTimeMark_.reset(); } // the next reading only sets the mark

    std::uint16_t reg(std::uint16_t number) const; // 0 for registers not held
    void setReg(std::uint16_t number, std::uint16_t value); // ignored when not held

    std::uint8_t serverAddress() const { return address_; }
    void setServerAddress(std::uint8_t address) { address_ = address; }
    // Also sets the parameter words whose meaning depends on the model.
    void setModelCode(std::uint16_t code);
    // A parameter word that keeps bit 15, the protection bit, through writes.
    // Returns false for a register outside 32201..32280.
    bool protect(std::uint16_t number);
    bool isProtected(std::uint16_t number) const;
    // A parameter value as the controller stores it: a protected word keeps bit 15
    // whatever the writer sends; another is stored as it comes.
    void setParameter(std::uint16_t number, std::uint16_t value);
    void setModelNumber(std::uint16_t number);
    void setSeriesNumber(std::uint16_t number);
    void setDayCount(std::uint16_t days);
    // Password codes are the CRC-16 of the text's 8-bit bytes (Windows-1252
    // for a QString, as typed on a PC; std::string bytes as they are; at most
    // 50 characters); an empty text means no password (code 0).
    void setCommunicationPassword(const QString& text);
    void setCommunicationPassword(const std::string& text);
    void setCommunicationPassword(const char* text);
    void setParameterPasswords(const QString& full, const QString& restricted, const QString& master);
    void setParameterPasswords(const std::string& full, const std::string& restricted, const std::string& master);
    void setParameterPasswords(const char* full, const char* restricted, const char* master);
    static std::uint16_t passwordCode(const QString& text);

    void setClock(const TClock& clock);
    // The controller's clock set to the given local time.
    void setClock(const QDateTime& time);
    const TClock& clock() const { return clock_; }

    void setMainsFailed(bool failed);
    bool mainsFailed() const { return mainsFailed_; }
    // Demo script: the mains fails for 90 s in every 180 s of model time.
    void setMainsFailureCycle(bool on);
    // Alarm shown in 32147; codes 1..15 stop the engine (red), others warn (amber).
    void raiseAlarm(std::uint16_t code);
    void pressKey(std::uint8_t code);

    Mode mode() const { return mode_; }
    Engine engine() const { return engine_; }
    bool mainsContactor() const { return mainsContactor_; }
    bool generatorContactor() const { return generatorContactor_; }

    TSimFaults& faults() { return faults_; }
    const std::vector<TWriteRecord>& writes() const { return writes_; }
    void clearWrites() { writes_.clear(); }
    int lastKeyCode() const { return lastKeyCode_; } // -1 until a key arrives

private:
    std::vector<std::uint8_t> read(const std::vector<std::uint8_t>& pdu) const;
    std::vector<std::uint8_t> writeSingle(std::uint8_t address, const std::vector<std::uint8_t>& pdu);
    std::vector<std::uint8_t> writeMultiple(std::uint8_t address, const std::vector<std::uint8_t>& pdu);
    std::uint8_t applyWrite(std::uint8_t function, std::uint16_t first, const std::vector<std::uint16_t>& values);
    void markMaintenance();
    void setNextMaintenanceDate();
    void step(std::int64_t ms);
    void stepSequence(std::int64_t ms);
    void stepClock(std::int64_t ms);
    void updateLive();
    void updateMaintenance();
    std::uint16_t parameter(std::uint16_t number) const;
    double mainsPhase(int phase) const;
    bool mainsDown() const;
    bool mainsHealthy() const;
    bool generatorReady() const;
    void startCooling();
    void stopEngine();

    std::array<std::uint16_t, 501> regs_{};
    std::array<bool, 80> protected_{}; // 32201..32280
    std::uint8_t address_ = 1;
    TSimFaults faults_;
    std::vector<TWriteRecord> writes_;
    int lastKeyCode_ = -1;

    TClock clock_;
    std::int64_t clockMs_ = 0;         // part of the current second
    std::int64_t nowMs_ = 0;           // model time since construction
    std::optional<std::int64_t> realTimeMark_;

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
    std::int64_t hourMeterMs_ = 0;
    std::uint16_t starts_ = 37;
    double energyKwh_ = 1234.5;         // energy delivered by the generator
    std::int64_t maintenanceMarkMs_ = 0; // hour meter at the last maintenance mark
    std::uint16_t maintenanceInterval_ = 250; // hours, taken from 32261 when marked
    bool maintenanceMarked_ = false;
};
