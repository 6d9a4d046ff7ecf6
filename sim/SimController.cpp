/*
 * Serves the simulated controller's Modbus side over a register store and a generator-set model. A
 * request PDU enters through serve(), which consults the fault settings and then silences it,
 * refuses it or passes it to handlePdu(). handlePdu() checks the unit address and dispatches
 * function 3 to read() and functions 6 and 16 to writeSingle() and writeMultiple(). Both write
 * paths decode the words, hand them to applyWrite() for the register-range rules, and log every
 * attempt, accepted or refused, in writes_. The constructor and setters seed the identification
 * words and password codes that read() later exposes.
 */
#include "sim/SimController.h"

#include "link/ControllerRegisters.h"
#include "link/Crc16.h"
#include "link/PasswordCodes.h"
#include "modbus/FunctionCode.h"

#include <QDate>
#include <algorithm>
#include <utility>

namespace {

namespace R = ControllerRegisters;

// Inclusive end of the parameter write window, so a write is taken as a parameter write only when
// its whole range lies between parameterWriteFirst and this word.
constexpr std::uint16_t parameterWriteLast = R::parameterWriteFirst + R::parameterWriteCount - 1;

// Reads a big-endian word starting at byte index at; it does no bounds check, so each caller
// checks the PDU length before calling it.
std::uint16_t word(const std::vector<std::uint8_t>& pdu, std::size_t at)
{
    return static_cast<std::uint16_t>((pdu[at] << 8) | pdu[at + 1]);
}

// Appends the high byte, then the low byte, as Modbus orders them; e.g. 0x1234 becomes 0x12, 0x34.
void putWord(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// An exception PDU is the requested function code with the exception flag ORed in, followed by the
// one-byte exception code.
std::vector<std::uint8_t> exception(std::uint8_t function, std::uint8_t code)
{
    return {static_cast<std::uint8_t>(function | FunctionCode::exceptionFlag), code};
}

// Password code of raw bytes: an empty text gives 0 (no password), otherwise the CRC16 of at most
// the first 50 bytes, so two texts that agree in those 50 bytes share a code.
std::uint16_t codeOf(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    const QByteArray used = bytes.left(50);
    return CRC16(reinterpret_cast<const std::uint8_t*>(used.constData()), static_cast<std::size_t>(used.size()));
}

} // namespace

// genset_ is built over registers_, which member order creates first; the setters then fill the
// identification words, and setModelCode also seeds the model-dependent parameters.
TSimController::TSimController() : genset_(registers_)
{
    setModelCode(2);
    setModelNumber(712);
    setDayCount(833);
    setSeriesNumber(1042);
}

// The words whose meaning depends on the model: a synchronising controller
// holds its generator breaker type at 32214, has an input 6 (here a remote
// reset) and uses outputs 5 and 6 for its breaker relays; a basic one holds
// its CT ratio / 5 at 32214 and leaves the rest unused.
void TSimController::setModelCode(std::uint16_t code)
{
    registers_.setReg(R::modelCode, code);
    // Codes 3 and above count as synchronising; e.g. the constructor's code 2 gives the basic
    // layout, with 40 at 32214 and zeros elsewhere.
    const bool synchronising = code >= 3;
    const std::pair<std::uint16_t, std::uint16_t> words[] = {
        {32214, synchronising ? 1 : 40},
        {32237, synchronising ? 5 : 0}, {32238, 0}, {32239, synchronising ? 2 : 0},
        {32245, synchronising ? 10 : 0}, {32246, synchronising ? 11 : 0},
    };
    // setParameter rather than setReg, so a word that is already protected keeps bit 15.
    for (auto [reg, value] : words)
        registers_.setParameter(reg, value);
}

void TSimController::setModelNumber(std::uint16_t number) { registers_.setReg(32502, number); }
void TSimController::setDayCount(std::uint16_t days) { registers_.setReg(32503, days); }
void TSimController::setSeriesNumber(std::uint16_t number) { registers_.setReg(32505, number); }

// The same code the program computes for a password typed on a PC.
std::uint16_t TSimController::passwordCode(const QString& text)
{
    // An empty QString maps to 0 before TPasswordCodes is consulted, as codeOf does for empty
    // bytes.
    return text.isEmpty() ? 0 : TPasswordCodes::code(text);
}

void TSimController::setCommunicationPassword(const QString& text)
{
    registers_.setReg(R::communicationCode, passwordCode(text));
}

void TSimController::setCommunicationPassword(const std::string& text)
{
    // The byte overload bypasses TPasswordCodes: the bytes go to codeOf unchanged, with no
    // character conversion.
    registers_.setReg(R::communicationCode, codeOf(QByteArray::fromStdString(text)));
}

void TSimController::setCommunicationPassword(const char* text)
{
    // A null pointer is treated as an empty text, so it sets the code to 0.
    setCommunicationPassword(std::string(text ? text : ""));
}

void TSimController::setParameterPasswords(const QString& full, const QString& restricted, const QString& master)
{
    registers_.setReg(R::parameterCode1, passwordCode(full));
    registers_.setReg(R::parameterCode2, passwordCode(restricted));
    registers_.setReg(R::parameterCode3, passwordCode(master));
}

void TSimController::setParameterPasswords(const std::string& full, const std::string& restricted, const std::string& master)
{
    registers_.setReg(R::parameterCode1, codeOf(QByteArray::fromStdString(full)));
    registers_.setReg(R::parameterCode2, codeOf(QByteArray::fromStdString(restricted)));
    registers_.setReg(R::parameterCode3, codeOf(QByteArray::fromStdString(master)));
}

void TSimController::setParameterPasswords(const char* full, const char* restricted, const char* master)
{
    setParameterPasswords(std::string(full ? full : ""), std::string(restricted ? restricted : ""),
                          std::string(master ? master : ""));
}

// ---------------------------------------------------------------- Modbus

std::optional<std::vector<std::uint8_t>> TSimController::handlePdu(std::uint8_t address,
                                                                   const std::vector<std::uint8_t>& pdu)
{
    // Address 0 is broadcast: the unit executes it but never replies.
    const bool broadcast = address == 0;
    // A request for another unit, or an empty PDU, is dropped without any reply.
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
        // Any other function code gets exception 1 (illegal function), with the requested function
        // echoed.
        reply = exception(pdu[0], 1);
        break;
    }
    // A broadcast write has already been applied and logged by now; only its reply is suppressed.
    if (broadcast)
        return std::nullopt;
    return reply;
}

std::vector<std::uint8_t> TSimController::read(const std::vector<std::uint8_t>& pdu) const
{
    // A read request is exactly function, start word and count word, 5 bytes; any other length
    // gets exception 3 (illegal data value).
    if (pdu.size() != 5)
        return exception(3, 3);
    const std::uint16_t first = word(pdu, 1);
    const std::uint16_t count = word(pdu, 3);
    // At most 125 words keeps the reply's byte count (2 × 125 = 250) within one byte and within
    // the Modbus PDU limit.
    if (count < 1 || count > 125)
        return exception(3, 3);
    // The whole range must lie in the image; e.g. first = imageLast with count 2 overruns by one
    // word and gets exception 2. The sum is computed in int, so it cannot wrap.
    if (first < R::imageFirst || first + count - 1 > R::imageLast)
        return exception(3, 2);
    // The reply is function 3, the byte count, then the words in order.
    std::vector<std::uint8_t> reply{3, static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t i = 0; i < count; ++i)
        putWord(reply, registers_.reg(static_cast<std::uint16_t>(first + i)));
    return reply;
}

std::vector<std::uint8_t> TSimController::writeSingle(std::uint8_t address, const std::vector<std::uint8_t>& pdu)
{
    if (pdu.size() != 5)
        return exception(6, 3);
    const std::uint16_t target = word(pdu, 1);
    const std::vector<std::uint16_t> values{word(pdu, 3)};
    const std::uint8_t code = applyWrite(6, target, values);
    // Every decoded write is logged with its outcome, refused ones included, for inspection
    // through writes().
    writes_.push_back({address, 6, target, values, code});
    if (code != 0)
        return exception(6, code);
    // A successful function-6 reply echoes the request PDU unchanged.
    return pdu;
}

std::vector<std::uint8_t> TSimController::writeMultiple(std::uint8_t address, const std::vector<std::uint8_t>& pdu)
{
    // Function, start, count and byte count must all be present before any field is read.
    if (pdu.size() < 6)
        return exception(16, 3);
    const std::uint16_t first = word(pdu, 1);
    const std::uint16_t count = word(pdu, 3);
    const std::size_t byteCount = pdu[5];
    // The byte count must equal twice the word count and match the bytes present; e.g. count 7
    // needs byte count 14 and a 20-byte PDU.
    if (count < 1 || count > 123 || byteCount != 2u * count || pdu.size() != 6 + byteCount)
        return exception(16, 3);
    std::vector<std::uint16_t> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(word(pdu, 6 + 2 * i));
    const std::uint8_t code = applyWrite(16, first, values);
    writes_.push_back({address, 16, first, values, code});
    if (code != 0)
        return exception(16, code);
    // The success reply repeats the start and count, not the values.
    std::vector<std::uint8_t> reply{16};
    putWord(reply, first);
    putWord(reply, count);
    return reply;
}

// Applies one write; returns 0 or the exception code that refuses it.
std::uint8_t TSimController::applyWrite(std::uint8_t function, std::uint16_t first,
                                        const std::vector<std::uint16_t>& values)
{
    // Inclusive last register; values always holds at least one word here, one for function 6 and
    // 1..123 for function 16.
    const std::size_t last = first + values.size() - 1;
    // Parameter window: each writable address maps to the stored parameter at the same offset,
    // e.g. parameterWriteFirst + 3 lands on parameterFirst + 3.
    if (first >= R::parameterWriteFirst && last <= parameterWriteLast) {
        // A protected parameter stays protected: the lock is the controller's, not the writer's.
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto target = static_cast<std::uint16_t>(R::parameterFirst + (first - R::parameterWriteFirst) + i);
            // The fault's ignored register is skipped silently while the write still reports
            // success.
            if (target != faults_.ignoredRegister)
                registers_.setParameter(target, values[i]);
        }
        return 0;
    }
    // The clock is set only by a function-16 write of exactly clockCount words at clockFirst; any
    // other write there falls through to the later checks.
    if (function == FunctionCode::writeMultipleRegisters && first == R::clockFirst && values.size() == R::clockCount) {
        const TClock c{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
        // The year is two digits from 2000, so QDate rejects e.g. 29 February with year 23; the
        // weekday word is not checked.
        if (c.hour > 23 || c.minute > 59 || c.second > 59 || c.year > 99
            || !QDate::isValid(2000 + c.year, c.month, c.day))
            return 3;
        genset_.setClock(c);
        return 0;
    }
    // The maintenance mark and the key code accept only function 6.
    if (function == FunctionCode::writeSingleRegister && first == R::maintenanceMark) {
        if (values[0] != R::maintenanceMarkValue)
            return 3;
        genset_.markMaintenance();
        return 0;
    }
    if (function == FunctionCode::writeSingleRegister && first == R::keyCode) {
        if (values[0] > 9)
            return 3;
        pressKey(static_cast<std::uint8_t>(values[0]));
        return 0;
    }
    // Any other target, or a known target with the wrong function, is an illegal data address.
    return 2;
}

// reply.address starts as this unit's own address; a request for another unit returns a reply with
// no PDU set.
TSimReply TSimController::serve(std::uint8_t address, const std::vector<std::uint8_t>& pdu)
{
    TSimReply reply;
    reply.address = address_;
    if (address != 0 && address != address_)
        return reply;
    // holdReplies applies to every served request, whatever the fault counter says.
    reply.hold = faults_.holdReplies;
    const bool write = !pdu.empty() && FunctionCode::isWrite(pdu[0]);
    // Drop-on-write executes the write first, so its effect persists even though no acknowledgment
    // is sent.
    if (write && faults_.dropOnWrite) {
        handlePdu(address, pdu);
        reply.dropLink = true;
        return reply;
    }
    // With writesOnly, a read skips take() by short-circuit and so does not use up remaining;
    // otherwise each eligible request counts it down once.
    if ((faults_.writesOnly && !write) || !faults_.take()) {
        reply.pdu = handlePdu(address, pdu);
        // A write served without counted faults still waits writeDelayMs.
        if (write)
            reply.delayMs = std::max(0, faults_.writeDelayMs);
        return reply;
    }
    const TSimFaults& f = faults_;
    // noReply returns before handlePdu, so the request is never executed.
    if (f.noReply)
        return reply;
    // The exception fault replaces execution; a broadcast or empty PDU gets no PDU at all.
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
    // Delays add up: e.g. delayMs 100 and writeDelayMs 50 on a write give 150 ms; negative
    // settings count as 0.
    reply.delayMs = std::max(0, f.delayMs) + (write ? std::max(0, f.writeDelayMs) : 0);
    reply.segments = std::max(1, f.splitSegments);
    reply.segmentPauseMs = std::max(0, f.splitPauseMs);
    return reply;
}

// ---------------------------------------------------------------- keys and time

void TSimController::pressKey(std::uint8_t code)
{
    // Any code is recorded, even one above keyMainsClose, which is not passed to the model.
    lastKeyCode_ = code;
    if (code <= keyMainsClose) // the key codes follow the panel's keys in order
        genset_.press(static_cast<TSimGenset::Key>(code));
}

void TSimController::setClock(const QDateTime& time)
{
    // The year is stored as two digits; the weekday follows Qt's dayOfWeek, 1 for Monday to 7 for
    // Sunday.
    genset_.setClock(TClock{time.time().hour(), time.time().minute(), time.time().second(), time.date().day(),
                            time.date().month(), time.date().year() % 100, time.date().dayOfWeek()});
}

void TSimController::followRealTime(std::int64_t monotonicMs)
{
    // Only a reading past the mark advances the model; e.g. marks 1000 then 1250 advance 250 ms,
    // and a later reading of 1200 from another driver adds nothing.
    if (realTimeMark_ && monotonicMs > *realTimeMark_)
        advance(std::chrono::milliseconds(monotonicMs - *realTimeMark_));
    // The mark only moves forward, so drivers reading the same monotonic clock never count an
    // interval twice.
    if (!realTimeMark_ || monotonicMs > *realTimeMark_)
        realTimeMark_ = monotonicMs;
}
