/*
 * Checks that a date and time format into the clock text, that the text parses into seven words
 * ending with the weekday, and that text which is not a clock is refused.
 */
#include "params/ClockBlock.h"

#include <gtest/gtest.h>

TEST(ClockBlock, TextAndTheSevenWords)
{
    const QString text = TClockBlock::text(QDateTime(QDate(2031, 2, 3), QTime(14, 5, 9)));
    EXPECT_EQ(text, "14:05:09    03/02/31");
    const auto words = TClockBlock::words(text);
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, (std::array<std::uint16_t, 7>{14, 5, 9, 3, 2, 31, 2})) << "3 February 2031 is a Monday";
    EXPECT_FALSE(TClockBlock::words(QStringLiteral("no clock yet")));
    EXPECT_FALSE(TClockBlock::words(QString()));
}

TEST(ClockBlock, WeekdayCountsSundayAsOne)
{
    struct Case {
        int day, month, year;
        std::uint16_t weekday;
    };
    // Sunday counts as 1, so 2 February 2031 gives 1 and the Saturday after it gives 7.
    for (const Case& c : {Case{2, 2, 31, 1}, Case{3, 2, 31, 2}, Case{8, 2, 31, 7}, Case{29, 2, 24, 5}})
        EXPECT_EQ(TClockBlock::weekday(c.day, c.month, c.year), c.weekday) << c.day << "/" << c.month << "/" << c.year;
}
