#pragma once
#include "sim/SimFaults.h"
#include "sim/SimGenset.h"
#include "sim/SimRegisters.h"
#include "sim/SimReply.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The simulated R47 controller as a Modbus server: its store of holding
// registers 32100..32600 (TSimRegisters), the generator set behind it
// (TSimGenset, which keeps the live registers moving) and the protocol that
// reads and writes them, with faults to inject. Time only moves through
// advance(); a real-time driver (TSimClock) calls followRealTime() from a timer.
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

    using Mode = TSimGenset::Mode;
    using Engine = TSimGenset::Engine;
    using TClock = TSimGenset::TClock;

    struct TWriteRecord {
        std::uint8_t address = 0;       // unit address of the request (0 = broadcast)
        std::uint8_t function = 0;      // 6 or 16
        std::uint16_t first = 0;        // first register written
        std::vector<std::uint16_t> values;
        std::uint8_t exceptionCode = 0; // 0 = accepted and applied
    };

    TSimController();

    // Modbus: reply PDU (function code + data) or nullopt for no reply.
    std::optional<std::vector<std::uint8_t>> handlePdu(std::uint8_t address, const std::vector<std::uint8_t>& pdu);
    // handlePdu with the faults applied; what every transport calls.
    TSimReply serve(std::uint8_t address, const std::vector<std::uint8_t>& pdu);

    void advance(std::chrono::milliseconds elapsed) { genset_.advance(elapsed); }
    // Advances by the time passed since the previous call with a monotonic
    // clock reading; several drivers may call it without double counting.
    void followRealTime(std::int64_t monotonicMs);
    void forgetRealTime() { realTimeMark_.reset(); } // the next reading only sets the mark

    std::uint16_t reg(std::uint16_t number) const { return registers_.reg(number); } // 0 when not held
    void setReg(std::uint16_t number, std::uint16_t value) { registers_.setReg(number, value); }

    std::uint8_t serverAddress() const { return address_; }
    void setServerAddress(std::uint8_t address) { address_ = address; }
    // Also sets the parameter words whose meaning depends on the model.
    void setModelCode(std::uint16_t code);
    // A parameter word that keeps bit 15, the protection bit, through writes.
    // Returns false for a register outside 32201..32280.
    bool protect(std::uint16_t number) { return registers_.protect(number); }
    bool isProtected(std::uint16_t number) const { return registers_.isProtected(number); }
    // A parameter value as the controller stores it: a protected word keeps bit 15
    // whatever the writer sends; another is stored as it comes.
    void setParameter(std::uint16_t number, std::uint16_t value) { registers_.setParameter(number, value); }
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

    void setClock(const TClock& clock) { genset_.setClock(clock); }
    // The controller's clock set to the given local time.
    void setClock(const QDateTime& time);
    const TClock& clock() const { return genset_.clock(); }

    void setMainsFailed(bool failed) { genset_.setMainsFailed(failed); }
    bool mainsFailed() const { return genset_.mainsFailed(); }
    // Demo script: the mains fails for 90 s in every 180 s of model time.
    void setMainsFailureCycle(bool on) { genset_.setMainsFailureCycle(on); }
    // Alarm shown in 32147; codes 1..15 stop the engine (red), others warn (amber).
    void raiseAlarm(std::uint16_t code) { genset_.raiseAlarm(code); }
    // A key code as written to 20108.
    void pressKey(std::uint8_t code);

    TSimGenset& genset() { return genset_; }
    Mode mode() const { return genset_.mode(); }
    Engine engine() const { return genset_.engine(); }
    bool mainsContactor() const { return genset_.mainsContactor(); }
    bool generatorContactor() const { return genset_.generatorContactor(); }

    TSimFaults& faults() { return faults_; }
    const std::vector<TWriteRecord>& writes() const { return writes_; }
    void clearWrites() { writes_.clear(); }
    int lastKeyCode() const { return lastKeyCode_; } // -1 until a key arrives

private:
    std::vector<std::uint8_t> read(const std::vector<std::uint8_t>& pdu) const;
    std::vector<std::uint8_t> writeSingle(std::uint8_t address, const std::vector<std::uint8_t>& pdu);
    std::vector<std::uint8_t> writeMultiple(std::uint8_t address, const std::vector<std::uint8_t>& pdu);
    std::uint8_t applyWrite(std::uint8_t function, std::uint16_t first, const std::vector<std::uint16_t>& values);

    TSimRegisters registers_;
    TSimGenset genset_; // writes into registers_, so declared after it
    std::uint8_t address_ = 1;
    TSimFaults faults_;
    std::vector<TWriteRecord> writes_;
    int lastKeyCode_ = -1;
    std::optional<std::int64_t> realTimeMark_;
};
