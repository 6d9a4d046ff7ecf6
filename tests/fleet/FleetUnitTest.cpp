// One unit's poll without a line: what each outcome makes of its row, when
// it goes silent and comes back, and when its alarm is told.
#include "fleet/FleetUnit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using TKind = TLinkOutcome::TKind;
using TEventKind = TFleetEvent::TKind;

// A fixed instant, so the test can compare the time of the last valid reply exactly; a later poll
// passes its own time as t0 plus some seconds.
const QDateTime t0 = QDateTime(QDate(2026, 3, 14), QTime(9, 0, 0));

// The test checks the name and unit numbers against the row; the port only has to be set.
TFleetMember member()
{
    TFleetMember m;
    m.name = QStringLiteral("Hospital");
    m.link.port = 5905;
    m.unit = 7;
    return m;
}

// The words are moved into the outcome, so a caller's temporary vector costs no copy.
TLinkOutcome answered(std::vector<std::uint16_t> words)
{
    TLinkOutcome o;
    o.kind = TKind::answered;
    o.words = std::move(words);
    return o;
}

// The exception code defaults to 0 for the kinds that carry none; only the exception cases pass
// one.
TLinkOutcome failed(TKind kind, std::uint8_t exceptionCode = 0)
{
    TLinkOutcome o;
    o.kind = kind;
    o.exceptionCode = exceptionCode;
    return o;
}

// A status block from 32501: model 2, series 123, 150 h to the maintenance on 14/09/26.
std::vector<std::uint16_t> statusWords(std::uint16_t model = 2)
{
    // The test at the end of the first case expects this block shown as "14/09/26 ou Hr=00150":
    // day, month and year padded to two digits, and hours padded to five.
    return {model, 712, 0, 0, 123, 150, 14, 9, 26};
}

// Fifty zeroed words standing for registers 32101 to 32150, so a case sets only the registers it
// cares about.
struct TLive {
    std::vector<std::uint16_t> words = std::vector<std::uint16_t>(50, 0);
    TLive& set(std::uint16_t reg, std::uint16_t value)
    {
        // at() rather than [] makes a register outside 32101..32150 throw instead of writing past
        // the block; a register below 32101 wraps around in unsigned arithmetic and throws too.
        words.at(reg - 32101u) = value;
        return *this;
    }
};

// A whole poll answered: status, then live.
TFleetUnit::TEvents poll(TFleetUnit& unit, const std::vector<std::uint16_t>& live, QDateTime at = t0)
{
    // The order the unit must keep: the status block at 32501 is requested first, then 50 live
    // words at 32101, and after the live reply the poll is over; both replies carry the same time.
    TFleetUnit::TEvents events;
    unit.beginPoll();
    EXPECT_EQ(unit.nextRequest()->first, 32501);
    unit.pollRead(answered(statusWords()), at, events);
    EXPECT_EQ(unit.nextRequest()->first, 32101);
    EXPECT_EQ(unit.nextRequest()->count, 50);
    unit.pollRead(answered(live), at, events);
    EXPECT_FALSE(unit.polling());
    return events;
}

// A poll whose status read gets this outcome.
TFleetUnit::TEvents missedPoll(TFleetUnit& unit, const TLinkOutcome& outcome, QDateTime at = t0)
{
    // Only one read is fed, because a failed status read ends the poll (see the counting test); an
    // answered outcome here would leave the unit still polling.
    TFleetUnit::TEvents events;
    unit.beginPoll();
    unit.pollRead(outcome, at, events);
    return events;
}

} // namespace

TEST(FleetUnit, ALiveBlockBecomesTheRowsValues)
{
    struct TCase {
        const char* name;
        TLive live;
        const char* stateText;
        const char* modeText;
        double totalKw;
        double hourMeter;
        bool alarm;
        bool warning;
    };
    const std::uint16_t hourHigh = 0x0044, hourLow = 0x7A27; // 4487719 s = 1246.588... h
    // The high word times 65536 plus the low word gives seconds, and dividing by 3600 gives hours.
    const double hours = (0x0044 * 65536.0 + 0x7A27) / 3600.0;
    // In the reverse-power case, -253 is stored as 65283 and read back as -25.3 kW, so 32149 holds
    // signed tenths. In the cooling case, 125 s is shown as 2 min 5 s.
    const std::vector<TCase> cases{
        {"mains feeding, automatic",
         TLive().set(32147, 68).set(32133, 1u << 7 | 1u << 1).set(32149, 0).set(32130, hourHigh).set(32131, hourLow),
         "Rede Alimentando", "Automatico", 0.0, hours, false, false},
        {"generator feeding, manual, reverse power",
         TLive().set(32147, 69).set(32133, 1u << 8 | 1u << 5).set(32149, static_cast<std::uint16_t>(-253))
             .set(32130, hourHigh).set(32131, hourLow),
         "Grupo  Alimentando", "Manual", -25.3, hours, false, false},
        {"shutdown alarm",
         TLive().set(32147, 3).set(32133, 1u << 9 | 1u << 12).set(32130, hourHigh).set(32131, hourLow),
         "Alta Temperatura", "Inibido", 0.0, hours, true, false},
        {"warning",
         TLive().set(32147, 38).set(32133, 1u << 7 | 1u << 11).set(32130, hourHigh).set(32131, hourLow),
         "Bateria Descarregada", "Automatico", 0.0, hours, false, true},
        // 32130 counts the cooling-down seconds: the hour meter keeps the
        // value of the first poll (this case's unit had none: 0).
        {"cooling down", TLive().set(32147, 65).set(32130, 125).set(32131, 0).set(32133, 1u << 7),
         "Resfriamento   02:05", "Automatico", 0.0, 0.0, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh unit per case, because the cooling case relies on a unit whose first poll had no
        // hour meter, which leaves it at 0.
        TFleetUnit unit(member(), 5000);
        TLive live = c.live;
        // Values shared by every case are set on a copy; 601 and 254 are tenths, read back below
        // as 60.1 Hz and 25.4 V.
        live.set(32101, 220).set(32102, 221).set(32103, 219).set(32104, 127).set(32105, 128).set(32106, 126)
            .set(32113, 10).set(32114, 11).set(32115, 12).set(32116, 601).set(32120, 254);
        poll(unit, live.words);
        const TFleetUnitStatus& s = unit.status();
        EXPECT_TRUE(s.hasValues);
        EXPECT_EQ(s.name, QStringLiteral("Hospital"));
        EXPECT_EQ(s.unit, 7);
        EXPECT_EQ(s.stateText, QString::fromLatin1(c.stateText));
        EXPECT_EQ(s.modeText, QString::fromLatin1(c.modeText));
        EXPECT_EQ(s.mainsVoltage, (std::array<int, 3>{220, 221, 219}));
        EXPECT_EQ(s.generatorVoltage, (std::array<int, 3>{127, 128, 126}));
        EXPECT_EQ(s.loadCurrent, (std::array<int, 3>{10, 11, 12}));
        EXPECT_DOUBLE_EQ(s.generatorFrequency, 60.1);
        EXPECT_DOUBLE_EQ(s.batteryVoltage, 25.4);
        EXPECT_DOUBLE_EQ(s.totalKw, c.totalKw);
        EXPECT_DOUBLE_EQ(s.hourMeter, c.hourMeter);
        EXPECT_EQ(s.alarm, c.alarm);
        EXPECT_EQ(s.warning, c.warning);
        EXPECT_EQ(s.modelCode, 2);
        EXPECT_EQ(s.seriesNumber, 123);
        EXPECT_EQ(s.hoursToMaintenance, 150);
        EXPECT_EQ(s.nextMaintenance, QStringLiteral("14/09/26 ou Hr=00150"));
        EXPECT_EQ(s.lastValidReply, t0);
        EXPECT_FALSE(s.silent);
    }
}

TEST(FleetUnit, TheHourMeterIsKeptWhileTheEngineCoolsDown)
{
    TFleetUnit unit(member(), 5000);
    // High word 1 and low word 3600 give 69136 s, which is 19.2 h.
    poll(unit, TLive().set(32147, 69).set(32130, 1).set(32131, 3600).words); // 65536 + 3600 s
    const double before = unit.status().hourMeter;
    EXPECT_DOUBLE_EQ(before, (65536.0 + 3600.0) / 3600.0);
    // State 65 makes 32130 a count of cooling seconds, so the hour meter is not recomputed from 30
    // and 0; the 30 s show as 00:30.
    poll(unit, TLive().set(32147, 65).set(32130, 30).words);
    EXPECT_DOUBLE_EQ(unit.status().hourMeter, before);
    EXPECT_EQ(unit.status().stateText, QStringLiteral("Resfriamento   00:30"));
}

// Each outcome counts once where the gateway's metrics look for it.
TEST(FleetUnit, EachOutcomeIsCountedByItsKind)
{
    struct TCase {
        TLinkOutcome outcome;
        TFleetCounters counted;
    };
    // notSent is the only kind not counted as a request; every other kind counts one request plus
    // one in its own column.
    const std::vector<TCase> cases{
        // requests, answered, timeouts, invalid, foreign, exceptions, notSent
        {answered(statusWords()), {1, 1, 0, 0, 0, 0, 0}},
        {failed(TKind::timeout), {1, 0, 1, 0, 0, 0, 0}},
        {failed(TKind::invalid), {1, 0, 0, 1, 0, 0, 0}},
        {failed(TKind::foreign), {1, 0, 0, 0, 1, 0, 0}},
        {failed(TKind::exception, 2), {1, 0, 0, 0, 0, 1, 0}},
        {failed(TKind::notSent), {0, 0, 0, 0, 0, 0, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(TControllerLink::describe(c.outcome).toStdString());
        TFleetUnit unit(member(), 5000);
        TFleetUnit::TEvents events;
        unit.beginPoll();
        unit.pollRead(c.outcome, t0, events);
        // Compared whole, so a stray count in any other column fails the case.
        EXPECT_EQ(unit.status().counters, c.counted);
        // A status read that failed ends the poll: no live read follows.
        EXPECT_EQ(unit.polling(), c.outcome.ok());
    }
}

// Three polls in a row without a valid reply make the unit silent, told
// once; the first valid reply brings it back, told once.
TEST(FleetUnit, ThreePollsWithoutAValidReplyMakeItSilentAndOneValidReplyBringsItBack)
{
    TFleetUnit unit(member(), 5000);
    // A valid poll at t0 first, so that lastValidReply has a value the misses must not move.
    poll(unit, TLive().set(32147, 68).words);
    const std::vector<TLinkOutcome> misses{failed(TKind::timeout), failed(TKind::invalid), failed(TKind::exception, 4)};
    for (std::size_t i = 0; i < misses.size(); ++i) {
        // Misses fall at t0 plus 5, 10 and 15 s; only the third makes the unit silent and raises
        // wentSilent.
        const TFleetUnit::TEvents events = missedPoll(unit, misses[i], t0.addSecs(5 * static_cast<int>(i + 1)));
        const bool third = i == 2;
        EXPECT_EQ(unit.status().silent, third) << "after miss " << i + 1;
        EXPECT_EQ(events, third ? TFleetUnit::TEvents{TEventKind::wentSilent} : TFleetUnit::TEvents{});
    }
    // A fourth miss, and a pollMissed without beginPoll, raise nothing more once the unit is
    // silent.
    EXPECT_TRUE(missedPoll(unit, failed(TKind::timeout)).empty()) << "silence told twice";
    TFleetUnit::TEvents missed;
    unit.pollMissed(t0, missed); // the line was down
    EXPECT_TRUE(missed.empty());
    EXPECT_EQ(unit.status().lastValidReply, t0) << "a failed poll moved the time of the last valid reply";

    const QDateTime back = t0.addSecs(60);
    // One valid poll 60 s later is enough: a single cameBack event, and the reply time moves to
    // it.
    EXPECT_EQ(poll(unit, TLive().set(32147, 68).words, back), TFleetUnit::TEvents{TEventKind::cameBack});
    EXPECT_FALSE(unit.status().silent);
    EXPECT_EQ(unit.status().lastValidReply, back);
}

// A poll whose status is answered and whose live read fails still had a valid reply.
TEST(FleetUnit, APollWithOneValidReplyIsNotAMiss)
{
    // Four polls, one more than the three misses that silence a unit: an answered status keeps it
    // from going silent, yet without a live block the row has no values.
    TFleetUnit unit(member(), 5000);
    for (int i = 0; i < 4; ++i) {
        TFleetUnit::TEvents events;
        unit.beginPoll();
        unit.pollRead(answered(statusWords()), t0, events);
        unit.pollRead(failed(TKind::timeout), t0, events);
        EXPECT_TRUE(events.empty());
    }
    EXPECT_FALSE(unit.status().silent);
    EXPECT_FALSE(unit.status().hasValues);
}

TEST(FleetUnit, AlarmsAreToldWhenRaisedAndWhenCleared)
{
    const TLive normal = TLive().set(32147, 68).set(32133, 1u << 7);
    const TLive alarm = TLive().set(32147, 1).set(32133, 1u << 7 | 1u << 12);
    const TLive warning = TLive().set(32147, 38).set(32133, 1u << 7 | 1u << 11);
    struct TStep {
        const TLive& live;
        TFleetUnit::TEvents told;
    };
    {
        SCOPED_TRACE("first seen normal, then in alarm, then cleared");
        TFleetUnit unit(member(), 5000);
        // A warning raises no event. Two alarm polls in a row tell it once, and the return to
        // normal is told once.
        const std::vector<TStep> steps{{normal, {}},   {warning, {}}, {alarm, {TEventKind::alarmRaised}},
                                       {alarm, {}},    {normal, {TEventKind::alarmCleared}}, {normal, {}}};
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(poll(unit, steps[i].live.words), steps[i].told) << "poll " << i;
    }
    {
        SCOPED_TRACE("first seen in alarm");
        TFleetUnit unit(member(), 5000);
        // A unit first seen in alarm is told at once; state 1 shows as "Falha na Partida".
        EXPECT_EQ(poll(unit, alarm.words), TFleetUnit::TEvents{TEventKind::alarmRaised});
        EXPECT_EQ(unit.status().stateText, QStringLiteral("Falha na Partida"));
    }
}

// What the panel's session reads of the unit keeps its row; its failures
// count toward silence; a block the fleet does not keep only says the unit answers.
TEST(FleetUnit, ReadsOfAnotherUserKeepTheRow)
{
    TFleetUnit unit(member(), 5000);
    TFleetUnit::TEvents events;
    // This status reply has 13 words, more than statusWords gives. It still fills the series
    // number even though observed returns false; in this test only the answered live block at
    // 32101 returns true.
    EXPECT_FALSE(unit.observed(32501, answered({2, 712, 0, 0, 99, 10, 1, 2, 27, 0, 0, 0, 0}), t0, events));
    EXPECT_EQ(unit.status().seriesNumber, 99);
    EXPECT_TRUE(unit.observed(32101, answered(TLive().set(32147, 69).set(32104, 230).words), t0, events));
    EXPECT_EQ(unit.status().stateText, QStringLiteral("Grupo  Alimentando"));
    EXPECT_EQ(unit.status().generatorVoltage[0], 230);
    // Counters stay zero: another user's reads change the row and silence but never the fleet's
    // counts.
    EXPECT_EQ(unit.status().counters, TFleetCounters{}) << "another user's reads counted as the fleet's";
    // Three failed reads of another user, 1 to 3 s after t0, silence the unit just as three missed
    // polls do.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(unit.observed(32101, failed(TKind::timeout), t0.addSecs(i + 1), events));
    EXPECT_TRUE(unit.status().silent);
    EXPECT_EQ(events, TFleetUnit::TEvents{TEventKind::wentSilent});
    events.clear();
    // An 80-word block at 32201 fills nothing in the row, but as a valid reply it brings the unit
    // back at t0 plus 9 s.
    EXPECT_FALSE(unit.observed(32201, answered(std::vector<std::uint16_t>(80, 0)), t0.addSecs(9), events));
    EXPECT_EQ(events, TFleetUnit::TEvents{TEventKind::cameBack});
    // A notSent read is no reply, so the time of the last valid reply stays at t0 plus 9 s.
    EXPECT_FALSE(unit.observed(32101, failed(TKind::notSent), t0, events));
    EXPECT_EQ(unit.status().lastValidReply, t0.addSecs(9));
}
