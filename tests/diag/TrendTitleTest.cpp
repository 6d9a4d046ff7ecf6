// The title of the trends' picture: the controller, the date and the span.
#include "diag/TrendTitle.h"

#include <gtest/gtest.h>

TEST(TrendTitle, NamesTheControllerTheDateAndTheSpan)
{
    // A fixed offset of minus three hours is passed to text() below, so the expected clock times
    // do not depend on the machine's own time zone.
    const QTimeZone brasilia(-3 * 3600);
    const qint64 at1400 = 1'772'470'800'000; // 2026-03-02 14:00:00 at -03:00
    const QString controller = TTrendTitle::controller(QStringLiteral("R47 PMO"), QStringLiteral("porta COM1"), 1);
    EXPECT_EQ(controller, "R47 PMO, porta COM1, endereço 1");
    struct Case {
        qint64 from, to;
        bool any;
        const char* title;
    };
    // On one day the date is written once and 895000 ms reads "14 min 55 s". Across midnight each
    // end carries its own date and 900000 ms reads "15 min". With no samples, only "sem amostras"
    // follows the controller.
    const Case cases[] = {
        {at1400 + 5000, at1400 + 900'000, true,
         "Tendências – R47 PMO, porta COM1, endereço 1 – 02/03/2026, 14:00:05 a 14:15:00 (14 min 55 s)"},
        {at1400 + 10 * 3600'000 - 300'000, at1400 + 10 * 3600'000 + 600'000, true,
         "Tendências – R47 PMO, porta COM1, endereço 1 – 02/03/2026 23:55:00 a 03/03/2026 00:10:00 (15 min)"},
        {at1400, at1400, false, "Tendências – R47 PMO, porta COM1, endereço 1 – sem amostras"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTrendTitle::text(controller, c.from, c.to, c.any, brasilia).toStdString(), c.title);
}

TEST(TrendTitle, SaysADurationInTheUnitsThatFit)
{
    // 44600 ms rounds to 45 s. From an hour up, seconds are dropped, so 3929000 ms reads "1 h 05
    // min", with two-digit minutes.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 s"}, {44'600, "45 s"}, {60'000, "1 min"}, {895'000, "14 min 55 s"},
        {3'600'000, "1 h 00 min"}, {3'929'000, "1 h 05 min"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(TTrendTitle::duration(ms).toStdString(), text) << ms;
}
