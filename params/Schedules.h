#pragma once
// The three schedules of the parameter page (weekly start, working hours,
// peak hours): times of day held as minutes since midnight and shown as hours
// and minutes on up-downs whose out-of-range positions (-1, 24, 60) wrap.
#include <QString>

#include <array>
#include <cstdint>

struct TTimePair {
    int startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;
    bool operator==(const TTimePair&) const = default;
};

struct TScheduleValues {
    TTimePair weekly;          // 32269, 32270
    int weeklyDay = -1;        // 32271, index of par71 (-1: no selection)
    bool weeklyTakesLoad = false;
    TTimePair working;         // 32272, 32273
    int workingDays = -1;      // 32274, index of par74
    TTimePair peak;            // 32276, 32277
    int peakDays = -1;         // 32278, index of par77
    bool peakMainsOnFailure = false;
};

class TSchedules {
public:
    static constexpr int hourMin = -1, hourMax = 24;
    static constexpr int minuteMin = -1, minuteMax = 60;
    static constexpr int weeklyDayItems = 9, workingDayItems = 4, peakDayItems = 4;
    static constexpr std::uint16_t loadFlag = 256;

    // Decodes words 68..77 of the parameter copy (registers 32269..32278). A
    // flag word of 256 or more loses one 256 in the copy and ticks its box.
    // Every pair comes out normalised as its group would show it.
    static TScheduleValues decode(std::array<std::uint16_t, 120>& copy);

    // The up-downs' wrap rule; the end time carries before its hour wraps, the
    // start time wraps its hour before its minutes carry.
    static void normalise(TTimePair& t);
    // Two digits: a "0" in front of the number, its last two characters kept.
    static QString twoDigits(int n);
    static QString timeText(int hour, int minute);
};
