/*
 * Turns the schedule words of a parameter copy into the values the three schedule groups show, and
 * formats their times. decode reads each time word through pair, which splits minutes into hour
 * and minute and normalises them; flag words lose their 256 in takeFlag before item reads the day
 * index from the same word.
 */
#include "params/Schedules.h"

#include <algorithm>

namespace {

// Index into the copy: register 32271 gives 70.
constexpr int word(int reg)
{
    return reg - 32201;
}

// Up-down positions of a time word; a position outside the range is clamped.
void setTime(std::uint16_t minutes, int& hour, int& minute)
{
    // 1500 minutes gives hour 25, clamped to 24, which normalise then wraps to 0.
    hour = std::clamp(minutes / 60, TSchedules::hourMin, TSchedules::hourMax);
    minute = std::clamp(minutes % 60, TSchedules::minuteMin, TSchedules::minuteMax);
}

TTimePair pair(const std::array<std::uint16_t, 120>& copy, int startReg, int endReg)
{
    TTimePair t;
    setTime(copy[word(startReg)], t.startHour, t.startMinute);
    setTime(copy[word(endReg)], t.endHour, t.endMinute);
    TSchedules::normalise(t);
    return t;
}

bool takeFlag(std::array<std::uint16_t, 120>& copy, int reg)
{
    std::uint16_t& w = copy[word(reg)];
    if (w < TSchedules::loadFlag)
        return false;
    // Only one 256 comes off: 600 becomes 344, which item then finds outside every list.
    w = static_cast<std::uint16_t>(w - TSchedules::loadFlag);
    return true;
}

int item(std::uint16_t w, int count)
{
    // A word of 4 against a list of 4 items gives -1, no selection.
    return w < count ? w : -1;
}

} // namespace

TScheduleValues TSchedules::decode(std::array<std::uint16_t, 120>& copy)
{
    TScheduleValues s;
    s.weekly = pair(copy, 32269, 32270);
    // takeFlag must run first: it leaves only the day index in the word that item reads next.
    s.weeklyTakesLoad = takeFlag(copy, 32271);
    s.weeklyDay = item(copy[word(32271)], weeklyDayItems);
    s.working = pair(copy, 32272, 32273);
    s.workingDays = item(copy[word(32274)], workingDayItems);
    s.peak = pair(copy, 32276, 32277);
    s.peakMainsOnFailure = takeFlag(copy, 32278);
    s.peakDays = item(copy[word(32278)], peakDayItems);
    return s;
}

// Each change lands on an up-down, which keeps its position within its range.
void TSchedules::normalise(TTimePair& t)
{
    // End 23:60 becomes 24:00 here and 00:00 when the end hour wraps below; end 00:-1 becomes
    // -1:59 and then 23:59.
    if (t.endMinute >= 60) {
        t.endMinute = 0;
        t.endHour = std::min(t.endHour + 1, TSchedules::hourMax);
    }
    if (t.endMinute == -1) {
        t.endMinute = 59;
        t.endHour = std::max(t.endHour - 1, TSchedules::hourMin);
    }
    if (t.startHour == 24)
        t.startHour = 0;
    if (t.startHour == -1)
        t.startHour = 23;
    if (t.endHour == 24)
        t.endHour = 0;
    if (t.endHour == -1)
        t.endHour = 23;
    if (t.startMinute == 60) {
        t.startMinute = 0;
        t.startHour = std::min(t.startHour + 1, TSchedules::hourMax);
    }
    if (t.startMinute == -1) {
        t.startMinute = 59;
        t.startHour = std::max(t.startHour - 1, TSchedules::hourMin);
    }
}

QString TSchedules::twoDigits(int n)
{
    return (QStringLiteral("0") + QString::number(n)).right(2);
}

QString TSchedules::timeText(int hour, int minute)
{
    return twoDigits(hour) + u':' + twoDigits(minute);
}
