/*
 * Converts the PC's time to the controller's clock. text formats it as fixed-width text, and words
 * reads that text back at fixed places into six words plus the weekday.
 */
#include "params/ClockBlock.h"

QString TClockBlock::text(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(t.hour()) + u':' + two(t.minute()) + u':' + two(t.second()) + QStringLiteral("    ") + two(d.day()) +
           u'/' + two(d.month()) + u'/' + two(d.year() % 100);
}

std::uint16_t TClockBlock::weekday(int day, int month, int year)
{
    // The year word is two-digit, so 31 means 2031; an invalid date gives 1.
    const QDate date(2000 + year, month, day);
    // Qt counts Monday as 1 and Sunday as 7; the controller counts Sunday as 1.
    return date.isValid() ? static_cast<std::uint16_t>(date.dayOfWeek() % 7 + 1) : 1;
}

std::optional<std::array<std::uint16_t, 7>> TClockBlock::words(const QString& text)
{
    // Fields at characters 1, 4, 7, 13, 16 and 19 of the text.
    std::array<std::uint16_t, 7> values{};
    // Offsets in "HH:MM:SS    DD/MM/YY"; the four spaces put the day at 12.
    const int at[] = {0, 3, 6, 12, 15, 18};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        values[i] = static_cast<std::uint16_t>(text.mid(at[i], 2).toUInt(&ok));
        if (!ok)
            return std::nullopt;
    }
    values[6] = weekday(values[3], values[4], values[5]);
    return values;
}
