/*
 * Keeps one unit's row and drives its two-read poll. beginPoll() sets the step to status, and
 * nextRequest() gives the read for the current step. pollRead() stores each reply and moves
 * status, then live, then idle. endPoll() tells the reply watchdog whether the poll was answered.
 * Reads by the line's other users arrive through observed() and update the same row. Decoded
 * values, counters and flags all land in m_status, and each event a call raises is appended to the
 * caller's list.
 */
#include "fleet/FleetUnit.h"

#include "link/ControllerRegisters.h"
#include "panel/DisplayDecode.h"
#include "panel/LedDecode.h"

namespace R = ControllerRegisters;

namespace {
// The status read: up to the next maintenance date (32509), without the
// communication password code, which the fleet never asks for.
constexpr std::uint16_t statusCount = 9;

// Live words by register (index = register - 32101).
constexpr std::size_t at(std::uint16_t registerNumber)
{
    return registerNumber - R::liveFirst;
}
constexpr std::uint16_t alarmLampBit = 1u << 12;   // the red lamp: a shutdown alarm
constexpr std::uint16_t warningLampBit = 1u << 11; // the amber lamp
constexpr std::uint16_t coolingDownState = 65;     // 32130 then counts the cooling-down seconds

QString modeText(std::uint8_t code)
{
    switch (code) {
    case 1: return QStringLiteral("Inibido");
    case 2: return QStringLiteral("Manual");
    case 3: return QStringLiteral("Automatico");
    default: return {};
    }
}
} // namespace

TFleetUnit::TFleetUnit(const TFleetMember& member, int defaultPollIntervalMs)
    : m_member(member), m_intervalMs(member.pollIntervalMs > 0 ? member.pollIntervalMs : defaultPollIntervalMs)
{
    m_status.name = member.name;
    m_status.unit = member.unit;
    m_status.where = member.link.where();
}

void TFleetUnit::beginPoll()
{
    m_step = TStep::status;
    m_pollAnswered = false;
    m_pollException = 0;
}

std::optional<TLinkRequest> TFleetUnit::nextRequest() const
{
    switch (m_step) {
    case TStep::status: return TLinkRequest::read(m_member.unit, R::statusFirst, statusCount);
    case TStep::live: return TLinkRequest::read(m_member.unit, R::liveFirst, R::liveCount);
    case TStep::idle: break;
    }
    return std::nullopt;
}

void TFleetUnit::pollRead(const TLinkOutcome& outcome, const QDateTime& now, TEvents& events)
{
    // The step says which block was asked. When idle, the reply belongs to no poll and is neither
    // counted nor stored.
    const std::optional<TLinkRequest> asked = nextRequest();
    if (!asked)
        return;
    count(outcome);
    // A failure ends the poll at once, skipping the live read, and keeps its exception code for
    // the watchdog.
    if (!outcome.ok()) {
        m_pollException = outcome.failureCode();
        endPoll(now, events);
        return;
    }
    store(asked->first, outcome.words, events);
    m_pollAnswered = true;
    // A status answer moves on to the live read; a live answer ends the poll.
    if (m_step == TStep::status)
        m_step = TStep::live;
    else
        endPoll(now, events);
}

void TFleetUnit::pollMissed(const QDateTime& now, TEvents& events)
{
    m_step = TStep::idle;
    // A line that is down gives no exception code, hence 0.
    noValidReply(0, now, events);
}

bool TFleetUnit::observed(std::uint16_t first, const TLinkOutcome& outcome, const QDateTime& now, TEvents& events)
{
    // A request that never went out is neither a reply nor a miss for the watchdog.
    if (outcome.kind == TLinkOutcome::TKind::notSent)
        return false;
    if (!outcome.ok()) {
        noValidReply(outcome.failureCode(), now, events);
        return false;
    }
    // A status block counts as a valid reply. Only a full live block returns true, and only that
    // delays the fleet's own next poll.
    const bool live = store(first, outcome.words, events) && first == R::liveFirst;
    validReply(now, events);
    return live;
}

void TFleetUnit::count(const TLinkOutcome& outcome)
{
    TFleetCounters& c = m_status.counters;
    switch (outcome.kind) {
    // notSent returns before requests is counted: 5 answered, 1 timeout and 2 not sent give
    // requests 6.
    case TLinkOutcome::TKind::notSent: ++c.notSent; return;
    case TLinkOutcome::TKind::answered: ++c.answered; break;
    case TLinkOutcome::TKind::timeout: ++c.timeouts; break;
    case TLinkOutcome::TKind::foreign: ++c.foreign; break;
    case TLinkOutcome::TKind::invalid: ++c.invalid; break;
    case TLinkOutcome::TKind::exception: ++c.exceptions; break;
    }
    ++c.requests;
}

bool TFleetUnit::store(std::uint16_t first, std::span<const std::uint16_t> words, TEvents& events)
{
    // A block is recognised by its first register and at least its full length. Anything else
    // changes no value.
    if (first == R::statusFirst && words.size() >= statusCount) {
        storeStatus(words);
        return true;
    }
    if (first == R::liveFirst && words.size() >= R::liveCount) {
        storeLive(words, events);
        return true;
    }
    return false;
}

void TFleetUnit::storeStatus(std::span<const std::uint16_t> w)
{
    const auto word = [&w](std::uint16_t registerNumber) { return w[registerNumber - R::statusFirst]; };
    m_status.statusBlock.assign(w.begin(), w.begin() + statusCount);
    m_status.modelCode = word(R::modelCode);
    m_status.seriesNumber = word(32505);
    m_status.hoursToMaintenance = word(R::hoursToMaintenance);
    m_status.nextMaintenance =
        TDisplayDecode::maintenanceLine(word(R::hoursToMaintenance), word(32507), word(32508), word(32509));
}

void TFleetUnit::storeLive(std::span<const std::uint16_t> w, TEvents& events)
{
    m_status.liveBlock.assign(w.begin(), w.begin() + R::liveCount);
    const auto word = [&w](std::uint16_t registerNumber) { return w[at(registerNumber)]; };
    const auto signedWord = [&word](std::uint16_t registerNumber) {
        return static_cast<std::int16_t>(word(registerNumber));
    };
    TFleetUnitStatus& s = m_status;
    for (std::size_t phase = 0; phase < 3; ++phase) {
        const auto offset = static_cast<std::uint16_t>(phase);
        s.mainsVoltage[phase] = word(32101 + offset);
        s.generatorVoltage[phase] = word(32104 + offset);
        s.loadCurrent[phase] = word(32113 + offset);
    }
    // Tenths: a raw 503 becomes 50.3.
    s.generatorFrequency = word(32116) / 10.0;
    s.batteryVoltage = word(32120) / 10.0;
    // Read as signed: a raw 65526 is -10, so -1.0.
    s.totalKw = signedWord(32149) / 10.0;
    s.stateCode = word(R::stateCode);
    s.stateText = TDisplayDecode::stateText(s.stateCode, word(32130)).trimmed();
    // While cooling down, 32130 holds a countdown, so the hour meter keeps its previous value.
    if (s.stateCode != coolingDownState) {
        // As the panel counts it: a signed 32-bit number of seconds.
        const auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(word(32130)) << 16 | word(32131));
        s.hourMeter = seconds / 3600.0;
    }
    const std::uint16_t leds = word(R::ledWord);
    s.modeCode = TLedDecode::decode(leds, s.modeCode).modeCode;
    s.modeText = modeText(s.modeCode);
    s.warning = (leds & warningLampBit) != 0;
    const bool alarm = (leds & alarmLampBit) != 0;
    // A unit first seen in alarm is told too: the operator has not seen it yet.
    if (alarm != s.alarm && (alarm || s.hasValues))
        events.push_back(alarm ? TFleetEvent::TKind::alarmRaised : TFleetEvent::TKind::alarmCleared);
    s.alarm = alarm;
    s.hasValues = true;
}

void TFleetUnit::validReply(const QDateTime& now, TEvents& events)
{
    m_status.lastValidReply = now;
    // cameBack is raised only on the watchdog's transition; silent simply mirrors it.
    if (m_watchdog.answered(now.toMSecsSinceEpoch()) == TReplyWatchdog::TChange::cameBack)
        events.push_back(TFleetEvent::TKind::cameBack);
    m_status.silent = m_watchdog.silent();
}

void TFleetUnit::noValidReply(std::uint8_t exceptionCode, const QDateTime& now, TEvents& events)
{
    if (m_watchdog.missed(exceptionCode, now.toMSecsSinceEpoch()) == TReplyWatchdog::TChange::wentSilent)
        events.push_back(TFleetEvent::TKind::wentSilent);
    m_status.silent = m_watchdog.silent();
}

void TFleetUnit::endPoll(const QDateTime& now, TEvents& events)
{
    m_step = TStep::idle;
    // Any answered read makes the poll valid: a good status read followed by a live timeout still
    // counts as a reply.
    if (m_pollAnswered)
        validReply(now, events);
    else
        noValidReply(m_pollException, now, events);
}
