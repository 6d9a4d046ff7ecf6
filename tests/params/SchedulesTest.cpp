#include "params/InputFunctionRule.h"
#include "params/Schedules.h"
#include "ParameterTestSupport.h"

#include <gtest/gtest.h>

using paramtest::word;

TEST(Schedules, DecodeShowsHoursAndMinutesAndTakesOneFlagOff)
{
    std::array<std::uint16_t, 120> copy{};
    copy[word(32269)] = 600;
    copy[word(32270)] = 630;
    copy[word(32271)] = 259;   // Tuesday, takes the load
    copy[word(32272)] = 450;
    copy[word(32273)] = 1080;
    copy[word(32274)] = 2;
    copy[word(32276)] = 1440;  // 24:00 wraps to 00:00
    copy[word(32277)] = 1500;  // hour 25 is clamped to 24, then wraps
    copy[word(32278)] = 256 + 256 + 1; // only one 256 is taken off
    const TScheduleValues s = TSchedules::decode(copy);

    EXPECT_EQ(s.weekly, (TTimePair{10, 0, 10, 30}));
    EXPECT_TRUE(s.weeklyTakesLoad);
    EXPECT_EQ(s.weeklyDay, 3);
    EXPECT_EQ(copy[word(32271)], 3);
    EXPECT_EQ(s.working, (TTimePair{7, 30, 18, 0}));
    EXPECT_EQ(TSchedules::timeText(s.working.startHour, s.working.startMinute), "07:30");
    EXPECT_EQ(TSchedules::timeText(s.working.endHour, s.working.endMinute), "18:00");
    EXPECT_EQ(s.workingDays, 2);
    EXPECT_EQ(s.peak, (TTimePair{0, 0, 0, 0}));
    EXPECT_TRUE(s.peakMainsOnFailure);
    EXPECT_EQ(copy[word(32278)], 257);
    EXPECT_EQ(s.peakDays, -1); // 257 is no item of the list
}

TEST(Schedules, NormaliseWrapsAsTheUpDownsDo)
{
    struct Case {
        TTimePair in, out;
    };
    const Case cases[] = {
        {{24, 0, 24, 0}, {0, 0, 0, 0}},
        {{-1, 0, -1, 0}, {23, 0, 23, 0}},
        {{10, 0, 10, 60}, {10, 0, 11, 0}},
        {{10, 0, 10, -1}, {10, 0, 9, 59}},
        {{10, 0, 23, 60}, {10, 0, 0, 0}},   // the end carries before its hour wraps
        {{10, 0, 0, -1}, {10, 0, 23, 59}},
        {{23, 60, 0, 0}, {24, 0, 0, 0}},    // the start wraps its hour first: 24 until the next time
        {{0, -1, 0, 0}, {-1, 59, 0, 0}},
        {{24, 60, 24, 60}, {1, 0, 0, 0}},   // end: 24:60 -> 24:00 (clamped) -> 00:00
    };
    for (const Case& c : cases) {
        TTimePair t = c.in;
        TSchedules::normalise(t);
        EXPECT_EQ(t, c.out) << c.in.startHour << ":" << c.in.startMinute << " " << c.in.endHour << ":"
                            << c.in.endMinute;
    }
    EXPECT_EQ(TSchedules::timeText(24, 0), "24:00");
    EXPECT_EQ(TSchedules::timeText(-1, 59), "-1:59");
    EXPECT_EQ(TSchedules::timeText(7, 5), "07:05");
}

TEST(InputFunctionRule, AFunctionOfInputsOneToFiveIsTakenFromTheOthers)
{
    using B = TButtonState;
    // Input 1 "Pressostato" (9), input 6 "Reset remoto" (5), input 3 none.
    const auto b = TInputFunctionRule::atualizar({9, 0, -1, 0, 0, 5}, 4);
    for (int n = 2; n <= 6; ++n)
        EXPECT_EQ(b[n - 1][9], B::disable) << "input " << n;
    EXPECT_EQ(b[0][9], B::enable);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(b[n - 1][5], B::enable) << "input 6 locks nothing";
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(b[n - 1][0], B::enable) << "Desativada is never locked";

    // A basic controller has no input 6: its buttons are only ever disabled.
    const auto basic = TInputFunctionRule::atualizar({9, -1, -1, -1, -1, -1}, 2);
    EXPECT_EQ(basic[5][9], B::disable);
    EXPECT_EQ(basic[5][1], B::leave);

    // The same function on two inputs: both disabled, neither cleared.
    const auto twice = TInputFunctionRule::atualizar({3, 3, -1, -1, -1, -1}, 4);
    EXPECT_EQ(twice[0][3], B::disable);
    EXPECT_EQ(twice[1][3], B::disable);
}
