#include "sim/SimController.h"

#include "link/ControllerRegisters.h"
#include "link/Crc16.h"
#include "link/PasswordCodes.h"
#include "modbus/FunctionCode.h"

#include <QDate>
#include <utility>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

namespace R = ControllerRegisters;

constexpr std::uint16_t firstHeld = R::imageFirst;
constexpr std::uint16_t lastHeld = R::imageLast;
constexpr std::uint16_t parameterWriteLast = R::parameterWriteFirst + R::parameterWriteCount - 1;

// Parameter registers that steer the model.
constexpr std::uint16_t pMainsMin = 32201;
constexpr std::uint16_t pMainsMax = 32202;
constexpr std::uint16_t pMainsConfirm = 32203;  // s before the mains takes the load back
constexpr std::uint16_t pGeneratorDelay = 32208; // s before the generator takes the load
constexpr std::uint16_t pStartWait = 32217;     // s of mains failure before cranking
constexpr std::uint16_t pCooling = 32221;       // s of cooling down
constexpr std::uint16_t pMaintenanceInterval = 32261;

constexpr std::int64_t stepMs = 100;      // largest model step
constexpr std::int64_t crankMs = 2000;    // the engine catches after this much cranking
constexpr double ratedRpm = 1800;
constexpr std::int64_t cycleMs = 180000;  // mains failure script: period
constexpr std::int64_t cycleDownFrom = 60000, cycleDownTo = 150000;

// Default parameter block 32201..32280: a 220/380 V, 60 Hz set.
constexpr std::uint16_t defaultParameters[] = {
    190, 250, 5,                     // mains: min V, max V, confirmation s
    190, 5, 250, 5, 5,               // generator: min V, delay, max V, delay, delay before load
    570, 5, 630, 5,                  // frequency min (x10), delay, max (x10), delay
    0, 40, 250, 10,                  // mains breaker type, CT ratio /5, max load A, overload delay
    3, 3, 5, 10, 30,                 // start wait, attempts, crank time, interval, cooling
    1, 1, 0, 0, 0, 2, 0, 0, 2,       // auxiliary inputs 1..3: function, sense, delay
    0, 0, 2, 0, 0, 2, 0, 0, 2,       // auxiliary inputs 4..6
    0,                               // 32240
    3, 4, 9, 0, 0, 0,                // auxiliary outputs 1..6
    10,                              // choke time
    1, 45, 95, 5,                    // temperature sensor, preheat, max temp, delay
    0, 0, 0, 0,                      // 32252..32255
    0, 120, 500, 2000,               // speed sensor, teeth, crank cut-out rpm, max rpm
    1, 250, 15, 0, 5,                // maintenance warning, interval h, supervision delay, water level, delay
    1,                               // engine type
    0, 0, 0,                         // 32266..32268
    600, 630, 0,                     // weekly start
    480, 1080, 0,                    // working hours
    0,                               // 32275
    1080, 1260, 0,                   // peak hours
    0, 0,                            // 32279, 32280
};
static_assert(std::size(defaultParameters) == R::parameterCount);

std::uint16_t word(const std::vector<std::uint8_t>& pdu, std::size_t at)
{
    return static_cast<std::uint16_t>((pdu[at] << 8) | pdu[at + 1]);
}

void putWord(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::vector<std::uint8_t> exception(std::uint8_t function, std::uint8_t code)
{
    return {static_cast<std::uint8_t>(function | FunctionCode::exceptionFlag), code};
}

std::uint16_t codeOf(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    const QByteArray used = bytes.left(50);
    return CRC16(reinterpret_cast<const std::uint8_t*>(used.constData()), static_cast<std::size_t>(used.size()));
}

std::uint16_t signedWord(double value)
{
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value)));
}

std::uint16_t unsignedWord(double value)
{
    return static_cast<std::uint16_t>(std::clamp<long>(std::lround(value), 0, 0xFFFF));
}

// Magnitude of the difference of two phase voltages 120 degrees apart.
double lineVoltage(double a, double b)
{
    return std::sqrt(a * a + b * b + a * b);
}

bool shutdownAlarm(std::uint16_t alarm)
{
    return alarm >= 1 && alarm <= 15;
}

} // namespace

TSimController::TSimController()
{
    std::copy(std::begin(defaultParameters), std::end(defaultParameters), regs_.begin() + (R::parameterFirst - firstHeld));
    setModelCode(2);
    setModelNumber(712);
    setDayCount(833);
    setSeriesNumber(1042);
    hourMeterMs_ = (1234LL * 3600 + 56 * 60 + 7) * 1000;
    maintenanceMarkMs_ = hourMeterMs_ - 100LL * 3600 * 1000;
    maintenanceInterval_ = 250;
    setNextMaintenanceDate();
    updateLive();
}

std::uint16_t TSimController::reg(std::uint16_t number) const
{
    if (number < firstHeld || number > lastHeld)
        return 0;
    return regs_[number - firstHeld];
}

void TSimController::setReg(std::uint16_t number, std::uint16_t value)
{
    if (number < firstHeld || number > lastHeld)
        return;
    regs_[number - firstHeld] = value;
}

// The words whose meaning depends on the model: a synchronising controller
// holds its generator breaker type at 32214, has an input 6 (here a remote
// reset) and uses outputs 5 and 6 for its breaker relays; a basic one holds
// its CT ratio / 5 at 32214 and leaves the rest unused.
void TSimController::setModelCode(std::uint16_t code)
{
    setReg(R::modelCode, code);
    const bool synchronising = code >= 3;
    const std::pair<std::uint16_t, std::uint16_t> words[] = {
        {32214, synchronising ? 1 : 40},
        {32237, synchronising ? 5 : 0}, {32238, 0}, {32239, synchronising ? 2 : 0},
        {32245, synchronising ? 10 : 0}, {32246, synchronising ? 11 : 0},
    };
    for (auto [reg, value] : words)
        setParameter(reg, value);
}

void TSimController::setParameter(std::uint16_t number, std::uint16_t value)
{
    setReg(number, static_cast<std::uint16_t>(isProtected(number) ? value | 0x8000 : value));
}

bool TSimController::protect(std::uint16_t number)
{
    if (number < R::parameterFirst || number >= R::parameterFirst + R::parameterCount)
        return false;
    protected_[number - R::parameterFirst] = true;
    setParameter(number, reg(number));
    return true;
}

bool TSimController::isProtected(std::uint16_t number) const
{
    return number >= R::parameterFirst && number < R::parameterFirst + R::parameterCount
           && protected_[number - R::parameterFirst];
}
void TSimController::setModelNumber(std::uint16_t number) { setReg(32502, number); }
void TSimController::setDayCount(std::uint16_t days) { setReg(32503, days); }
void TSimController::setSeriesNumber(std::uint16_t number) { setReg(32505, number); }

// The same code the program computes for a password typed on a PC.
std::uint16_t TSimController::passwordCode(const QString& text)
{
    return text.isEmpty() ? 0 : TPasswordCodes::code(text);
}

void TSimController::setCommunicationPassword(const QString& text)
{
    setReg(R::communicationCode, passwordCode(text));
}

void TSimController::setCommunicationPassword(const std::string& text)
{
    setReg(R::communicationCode, codeOf(QByteArray::fromStdString(text)));
}

void TSimController::setCommunicationPassword(const char* text)
{
    setCommunicationPassword(std::string(text ? text : ""));
}

void TSimController::setParameterPasswords(const QString& full, const QString& restricted, const QString& master)
{
    setReg(R::parameterCode1, passwordCode(full));
    setReg(R::parameterCode2, passwordCode(restricted));
    setReg(R::parameterCode3, passwordCode(master));
}

void TSimController::setParameterPasswords(const std::string& full, const std::string& restricted, const std::string& master)
{
    setReg(R::parameterCode1, codeOf(QByteArray::fromStdString(full)));
    setReg(R::parameterCode2, codeOf(QByteArray::fromStdString(restricted)));
    setReg(R::parameterCode3, codeOf(QByteArray::fromStdString(master)));
}

void TSimController::setParameterPasswords(const char* full, const char* restricted, const char* master)
{
    setParameterPasswords(std::string(full ? full : ""), std::string(restricted ? restricted : ""),
                          std::string(master ? master : ""));
}

void TSimController::setClock(const QDateTime& time)
{
    setClock(TClock{time.time().hour(), time.time().minute(), time.time().second(), time.date().day(),
                    time.date().month(), time.date().year() % 100, time.date().dayOfWeek()});
}

void TSimController::setClock(const TClock& clock)
{
    clock_ = clock;
    clockMs_ = 0;
    if (!maintenanceMarked_) // a fresh controller's due date follows its first clock setting
        setNextMaintenanceDate();
    updateLive();
}

void TSimController::setMainsFailed(bool failed)
{
    mainsFailed_ = failed;
    updateLive();
}

void TSimController::setMainsFailureCycle(bool on)
{
    mainsFailureCycle_ = on;
}

void TSimController::raiseAlarm(std::uint16_t code)
{
    alarm_ = code;
    if (shutdownAlarm(code)) {
        generatorContactor_ = false;
        if (engine_ != Engine::stopped)
            stopEngine();
    }
    updateLive();
}

// ---------------------------------------------------------------- Modbus

std::optional<std::vector<std::uint8_t>> TSimController::handlePdu(std::uint8_t address,
                                                                   const std::vector<std::uint8_t>& pdu)
{
    const bool broadcast = address == 0;
    if ((!broadcast && address != address_) || pdu.empty())
        return std::nullopt;
    std::vector<std::uint8_t> reply;
    switch (pdu[0]) {
    case FunctionCode::readHoldingRegisters:
        if (broadcast)
            return std::nullopt; // a read cannot be broadcast
        reply = read(pdu);
        break;
    case FunctionCode::writeSingleRegister:
        reply = writeSingle(address, pdu);
        break;
    case FunctionCode::writeMultipleRegisters:
        reply = writeMultiple(address, pdu);
        break;
    default:
        reply = exception(pdu[0], 1);
        break;
    }
    if (broadcast)
        return std::nullopt;
    return reply;
}

std::vector<std::uint8_t> TSimController::read(const std::vector<std::uint8_t>& pdu) const
{
    if (pdu.size() != 5)
        return exception(3, 3);
    const std::uint16_t first = word(pdu, 1);
    const std::uint16_t count = word(pdu, 3);
    if (count < 1 || count > 125)
        return exception(3, 3);
    if (first < firstHeld || first + count - 1 > lastHeld)
        return exception(3, 2);
    std::vector<std::uint8_t> reply{3, static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t i = 0; i < count; ++i)
        putWord(reply, reg(static_cast<std::uint16_t>(first + i)));
    return reply;
}

std::vector<std::uint8_t> TSimController::writeSingle(std::uint8_t address, const std::vector<std::uint8_t>& pdu)
{
    if (pdu.size() != 5)
        return exception(6, 3);
    const std::uint16_t target = word(pdu, 1);
    const std::vector<std::uint16_t> values{word(pdu, 3)};
    const std::uint8_t code = applyWrite(6, target, values);
    writes_.push_back({address, 6, target, values, code});
    if (code != 0)
        return exception(6, code);
    return pdu;
}

std::vector<std::uint8_t> TSimController::writeMultiple(std::uint8_t address, const std::vector<std::uint8_t>& pdu)
{
    if (pdu.size() < 6)
        return exception(16, 3);
    const std::uint16_t first = word(pdu, 1);
    const std::uint16_t count = word(pdu, 3);
    const std::size_t byteCount = pdu[5];
    if (count < 1 || count > 123 || byteCount != 2u * count || pdu.size() != 6 + byteCount)
        return exception(16, 3);
    std::vector<std::uint16_t> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(word(pdu, 6 + 2 * i));
    const std::uint8_t code = applyWrite(16, first, values);
    writes_.push_back({address, 16, first, values, code});
    if (code != 0)
        return exception(16, code);
    std::vector<std::uint8_t> reply{16};
    putWord(reply, first);
    putWord(reply, count);
    return reply;
}

// Applies one write; returns 0 or the exception code that refuses it.
std::uint8_t TSimController::applyWrite(std::uint8_t function, std::uint16_t first,
                                        const std::vector<std::uint16_t>& values)
{
    const std::size_t last = first + values.size() - 1;
    if (first >= R::parameterWriteFirst && last <= parameterWriteLast) {
        // A protected parameter stays protected: the lock is the controller's, not the writer's.
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto target = static_cast<std::uint16_t>(R::parameterFirst + (first - R::parameterWriteFirst) + i);
            if (target != faults_.ignoredRegister)
                setParameter(target, values[i]);
        }
        return 0;
    }
    if (function == FunctionCode::writeMultipleRegisters && first == R::clockFirst && values.size() == R::clockCount) {
        const TClock c{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
        if (c.hour > 23 || c.minute > 59 || c.second > 59 || c.year > 99
            || !QDate::isValid(2000 + c.year, c.month, c.day))
            return 3;
        setClock(c);
        return 0;
    }
    if (function == FunctionCode::writeSingleRegister && first == R::maintenanceMark) {
        if (values[0] != R::maintenanceMarkValue)
            return 3;
        markMaintenance();
        return 0;
    }
    if (function == FunctionCode::writeSingleRegister && first == R::keyCode) {
        if (values[0] > 9)
            return 3;
        pressKey(static_cast<std::uint8_t>(values[0]));
        return 0;
    }
    return 2;
}

TSimReply TSimController::serve(std::uint8_t address, const std::vector<std::uint8_t>& pdu)
{
    TSimReply reply;
    reply.address = address_;
    if (address != 0 && address != address_)
        return reply;
    reply.hold = faults_.holdReplies;
    const bool write = !pdu.empty() && FunctionCode::isWrite(pdu[0]);
    if (write && faults_.dropOnWrite) {
        handlePdu(address, pdu);
        reply.dropLink = true;
        return reply;
    }
    if ((faults_.writesOnly && !write) || !faults_.take()) {
        reply.pdu = handlePdu(address, pdu);
        if (write)
            reply.delayMs = std::max(0, faults_.writeDelayMs);
        return reply;
    }
    const TSimFaults& f = faults_;
    if (f.noReply)
        return reply;
    if (f.exceptionCode != 0) {
        if (address != 0 && !pdu.empty())
            reply.pdu = exception(pdu[0], f.exceptionCode);
    } else {
        reply.pdu = handlePdu(address, pdu);
    }
    reply.echo = f.echo;
    reply.corruptCheck = f.badCrc;
    if (f.wrongAddress)
        reply.address = static_cast<std::uint8_t>(address_ >= 247 ? 1 : address_ + 1);
    reply.delayMs = std::max(0, f.delayMs) + (write ? std::max(0, f.writeDelayMs) : 0);
    reply.segments = std::max(1, f.splitSegments);
    reply.segmentPauseMs = std::max(0, f.splitPauseMs);
    return reply;
}

// ---------------------------------------------------------------- keys and maintenance

void TSimController::pressKey(std::uint8_t code)
{
    lastKeyCode_ = code;
    const bool manual = mode_ == Mode::manual;
    switch (code) {
    case keyAutomatic: mode_ = Mode::automatic; break;
    case keyManual: mode_ = Mode::manual; break;
    case keyInhibit: mode_ = Mode::inhibit; break;
    case keyReset: alarm_ = 0; break;
    case keyStart:
        if (manual && engine_ == Engine::stopped && !shutdownAlarm(alarm_)) {
            engine_ = Engine::cranking;
            phaseMs_ = 0;
            ++starts_;
        }
        break;
    case keyStop:
        if (manual && engine_ != Engine::stopped)
            stopEngine();
        break;
    case keyGeneratorClose:
        if (manual && generatorReady()) {
            mainsContactor_ = false;
            generatorContactor_ = true;
        }
        break;
    case keyGeneratorOpen:
        if (manual)
            generatorContactor_ = false;
        break;
    case keyMainsClose:
        if (manual && mainsHealthy()) {
            generatorContactor_ = false;
            mainsContactor_ = true;
        }
        break;
    case keyMainsOpen:
        if (manual)
            mainsContactor_ = false;
        break;
    default: break;
    }
    updateLive();
}

void TSimController::markMaintenance()
{
    maintenanceMarkMs_ = hourMeterMs_;
    maintenanceInterval_ = parameter(pMaintenanceInterval);
    maintenanceMarked_ = true;
    setNextMaintenanceDate();
    updateMaintenance();
}

// The next preventive maintenance falls six months after the clock's date.
void TSimController::setNextMaintenanceDate()
{
    const QDate next = QDate(2000 + clock_.year, clock_.month, clock_.day).addMonths(6);
    setReg(32507, static_cast<std::uint16_t>(next.day()));
    setReg(32508, static_cast<std::uint16_t>(next.month()));
    setReg(32509, static_cast<std::uint16_t>(next.year() % 100));
}

void TSimController::updateMaintenance()
{
    const std::int64_t hoursRun = (hourMeterMs_ - maintenanceMarkMs_) / 3600000;
    setReg(32506, static_cast<std::uint16_t>(std::max<std::int64_t>(0, maintenanceInterval_ - hoursRun)));
}

// ---------------------------------------------------------------- time

void TSimController::advance(std::chrono::milliseconds elapsed)
{
    std::int64_t left = elapsed.count();
    while (left > 0) {
        const std::int64_t dt = std::min(left, stepMs);
        step(dt);
        left -= dt;
    }
    updateLive();
}

void TSimController::followRealTime(std::int64_t monotonicMs)
{
    if (realTimeMark_ && monotonicMs > *realTimeMark_)
        advance(std::chrono::milliseconds(monotonicMs - *realTimeMark_));
    if (!realTimeMark_ || monotonicMs > *realTimeMark_)
        realTimeMark_ = monotonicMs;
}

std::uint16_t TSimController::parameter(std::uint16_t number) const
{
    return reg(number) & 0x7FFF;
}

bool TSimController::mainsDown() const
{
    if (mainsFailed_)
        return true;
    if (!mainsFailureCycle_)
        return false;
    const std::int64_t t = nowMs_ % cycleMs;
    return t >= cycleDownFrom && t < cycleDownTo;
}

// Phase-neutral mains voltage, with a slow deterministic wander.
double TSimController::mainsPhase(int phase) const
{
    if (mainsDown())
        return 0;
    const double t = static_cast<double>(nowMs_) / 1000.0;
    static constexpr double base[3] = {221, 219, 222};
    return base[phase] + 1.5 * std::sin(2 * std::numbers::pi * t / (37.0 + 5 * phase) + phase);
}

bool TSimController::mainsHealthy() const
{
    for (int phase = 0; phase < 3; ++phase) {
        const long v = std::lround(mainsPhase(phase)); // judged as the register shows it
        if (v < parameter(pMainsMin) || v > parameter(pMainsMax))
            return false;
    }
    return true;
}

bool TSimController::generatorReady() const
{
    return engine_ == Engine::running && phaseMs_ >= std::int64_t{parameter(pGeneratorDelay)} * 1000;
}

void TSimController::startCooling()
{
    generatorContactor_ = false;
    engine_ = Engine::coolingDown;
    coolLeftMs_ = std::int64_t{parameter(pCooling)} * 1000;
}

void TSimController::stopEngine()
{
    generatorContactor_ = false;
    engine_ = Engine::stopped;
    phaseMs_ = 0;
    coolLeftMs_ = 0;
}

void TSimController::step(std::int64_t ms)
{
    nowMs_ += ms;
    stepClock(ms);
    stepSequence(ms);

    const double dt = static_cast<double>(ms);
    double target = 0;
    if (engine_ == Engine::cranking)
        target = 250;
    else if (engine_ == Engine::running || engine_ == Engine::coolingDown)
        target = ratedRpm;
    rpm_ += (target - rpm_) * (1 - std::exp(-dt / 400.0));
    if (target == 0 && rpm_ < 5)
        rpm_ = 0;
    const bool turning = engine_ == Engine::running || engine_ == Engine::coolingDown;
    const double hot = turning ? 82.0 : 28.0;
    waterTemp_ += (hot - waterTemp_) * (1 - std::exp(-dt / (turning ? 120000.0 : 600000.0)));
    if (turning)
        hourMeterMs_ += ms;
    if (generatorContactor_)
        energyKwh_ += static_cast<std::int16_t>(reg(32149)) / 10.0 * dt / 3600000.0;
}

void TSimController::stepClock(std::int64_t ms)
{
    clockMs_ += ms;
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
        const QDate next = QDate(2000 + clock_.year, clock_.month, clock_.day).addDays(1);
        clock_.day = next.day();
        clock_.month = next.month();
        clock_.year = next.year() % 100;
    }
}

void TSimController::stepSequence(std::int64_t ms)
{
    const bool healthy = mainsHealthy();
    mainsStableMs_ = healthy ? mainsStableMs_ + ms : 0;
    if (!healthy)
        mainsContactor_ = false;

    switch (engine_) {
    case Engine::cranking:
        phaseMs_ += ms;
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

    if (mode_ == Mode::inhibit) {
        if (engine_ != Engine::stopped)
            stopEngine();
        if (healthy)
            mainsContactor_ = true;
    } else if (mode_ == Mode::automatic) {
        if (!healthy) {
            if (engine_ == Engine::stopped && !shutdownAlarm(alarm_)) {
                startWaitMs_ += ms;
                if (startWaitMs_ >= std::int64_t{parameter(pStartWait)} * 1000) {
                    engine_ = Engine::cranking;
                    phaseMs_ = 0;
                    ++starts_;
                }
            }
            if (engine_ == Engine::coolingDown) {
                // The mains failed again while cooling: the warm generator takes the load at once.
                engine_ = Engine::running;
                phaseMs_ = std::int64_t{parameter(pGeneratorDelay)} * 1000;
            }
            if (generatorReady())
                generatorContactor_ = true;
        } else {
            startWaitMs_ = 0;
            if (!mainsContactor_ && mainsStableMs_ >= std::int64_t{parameter(pMainsConfirm)} * 1000) {
                generatorContactor_ = false;
                mainsContactor_ = true;
            }
            if (mainsContactor_ && engine_ == Engine::running)
                startCooling();
            else if (mainsContactor_ && engine_ == Engine::cranking)
                stopEngine();
        }
    }
    if (engine_ != Engine::running)
        generatorContactor_ = false;
}

// ---------------------------------------------------------------- live registers

void TSimController::updateLive()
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
        generator[i] = engine_ == Engine::stopped && rpm_ == 0 ? 0 : (220 + 1.0 * wander(29 + 3 * i, i)) * speed;
    }
    const double mainsHz = mainsDown() ? 0 : 600 + 1.2 * wander(23, 0);
    const double rpm = rpm_ == 0 ? 0 : rpm_ + (turning ? 2 * wander(11, 1) : 0);

    for (int i = 0; i < 3; ++i) {
        setReg(static_cast<std::uint16_t>(32101 + i), unsignedWord(mains[i]));
        setReg(static_cast<std::uint16_t>(32104 + i), unsignedWord(generator[i]));
        setReg(static_cast<std::uint16_t>(32107 + i), unsignedWord(lineVoltage(mains[i], mains[(i + 1) % 3])));
        setReg(static_cast<std::uint16_t>(32110 + i), unsignedWord(lineVoltage(generator[i], generator[(i + 1) % 3])));
    }
    setReg(32116, unsignedWord(rpm / 3)); // 4 poles: 1800 rpm gives 60.0 Hz
    setReg(32117, unsignedWord(rpm));
    setReg(32118, unsignedWord(waterTemp_));
    setReg(32119, unsignedWord(turning ? 420 * speed + 8 * wander(17, 2) : 0)); // bar x100
    const double battery = engine_ == Engine::cranking ? 112 : turning ? 138 : 128;
    setReg(32120, unsignedWord(battery));
    setReg(32128, static_cast<std::uint16_t>(clock_.hour << 8));
    setReg(32129, static_cast<std::uint16_t>((clock_.second << 8) | clock_.minute));
    const std::int64_t hourMeterS = hourMeterMs_ / 1000;
    setReg(32130, engine_ == Engine::coolingDown ? static_cast<std::uint16_t>((coolLeftMs_ + 999) / 1000)
                                                 : static_cast<std::uint16_t>(hourMeterS >> 16));
    setReg(32131, static_cast<std::uint16_t>(hourMeterS & 0xFFFF));
    setReg(32132, starts_);

    // The load, fed by whichever contactor is closed.
    const double* supply = mainsContactor_ ? mains : generatorContactor_ ? generator : nullptr;
    static constexpr double baseCurrent[3] = {52, 48, 50};
    double totalP = 0, totalQ = 0;
    for (int i = 0; i < 3; ++i) {
        double current = 0, p = 0, q = 0, pf = 0;
        if (supply) {
            current = baseCurrent[i] * (1 + 0.08 * wander(53, 2 * i));
            pf = 0.92 + 0.02 * wander(71, i);
            const double s = supply[i] * current / 1000.0;
            p = std::round(s * pf * 10);
            q = std::round(s * std::sqrt(1 - pf * pf) * 10);
        }
        setReg(static_cast<std::uint16_t>(32113 + i), unsignedWord(current));
        setReg(static_cast<std::uint16_t>(32135 + i), signedWord(p));
        setReg(static_cast<std::uint16_t>(32140 + i), signedWord(q));
        setReg(static_cast<std::uint16_t>(32143 + i), signedWord(pf * 100));
        totalP += p;
        totalQ += q;
    }
    const double apparent = std::hypot(totalP, totalQ);
    setReg(32146, signedWord(apparent > 0 ? 100 * totalP / apparent : 0));
    setReg(32149, signedWord(totalP));
    setReg(32150, signedWord(totalQ));
    const auto energy = static_cast<std::uint32_t>(std::llround(energyKwh_ * 10));
    setReg(32138, static_cast<std::uint16_t>(energy >> 16));
    setReg(32139, static_cast<std::uint16_t>(energy & 0xFFFF));
    setReg(32148, unsignedWord(mainsHz));

    // LED word: bits 13..15 flash while the engine, generator or mains is in transition.
    const bool confirming = healthy && mode_ == Mode::automatic && !mainsContactor_
        && mainsStableMs_ < std::int64_t{parameter(pMainsConfirm)} * 1000;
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
    setReg(R::ledWord, led);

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
    setReg(R::stateCode, state);

    updateMaintenance();
}
