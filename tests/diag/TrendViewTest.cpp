// The trend view fed from a buffer: which series and charts it draws, their
// points, the time axis and the state marks, and its CSV and PNG files.
#include "diag/TrendBuffer.h"
#include "diag/widgets/TrendView.h"

#include <QCheckBox>
#include <algorithm>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

std::size_t indexOf(const char* key)
{
    for (std::size_t i = 0; i < TTrendSeries::count; ++i)
        if (QLatin1String(TTrendSeries::at(i).key) == QLatin1String(key))
            return i;
    return TTrendSeries::count;
}

constexpr qint64 t0 = 1'772'355'600'000;

struct TrendViewTest : ::testing::Test {
    TTrendBuffer buffer;
    TTrendView view{buffer};

    // Live blocks one second apart: the engine speeding up, the state as given.
    void feed(int count, std::uint16_t state, qint64 from)
    {
        for (int k = 0; k < count; ++k) {
            std::vector<std::uint16_t> block(50, 0);
            block[32101 - 32101] = static_cast<std::uint16_t>(218 + k % 4);
            block[32117 - 32101] = static_cast<std::uint16_t>(1700 + 10 * k);
            block[32120 - 32101] = 137;
            block[32147 - 32101] = state;
            buffer.addBlock(from + k * 1000, 32101, block);
        }
    }
    QCheckBox* check(const char* key) const
    {
        return view.findChild<QCheckBox*>(QStringLiteral("trend_") + QLatin1String(key));
    }
};

} // namespace

TEST_F(TrendViewTest, DrawsTheCheckedSeriesAndHidesAChartWithNoneChecked)
{
    feed(30, 68, t0);
    view.show();
    view.refresh();
    const std::size_t rn = indexOf("mainsRN"), rs = indexOf("mainsRS"), rpm = indexOf("engineSpeed");
    EXPECT_TRUE(view.seriesShown(rn));
    EXPECT_FALSE(view.seriesShown(rs)) << "the line voltages start unchecked";
    EXPECT_EQ(view.pointCount(rn), 30);
    EXPECT_EQ(view.pointCount(rs), 0);
    EXPECT_EQ(view.pointCount(rpm), 30);

    check("mainsRS")->setChecked(true);
    EXPECT_TRUE(view.seriesShown(rs));
    EXPECT_EQ(view.pointCount(rs), 30);

    check("engineSpeed")->setChecked(false);
    EXPECT_FALSE(view.seriesShown(rpm));
    EXPECT_FALSE(view.chartShown(TTrendUnit::rpm)) << "its only series is unchecked";
    EXPECT_TRUE(view.chartShown(TTrendUnit::volts));
}

TEST_F(TrendViewTest, FollowsTheBufferOnlyAfterItsRefreshInterval)
{
    view.show();
    feed(5, 68, t0);
    view.samplesChanged();
    const std::size_t rpm = indexOf("engineSpeed");
    EXPECT_EQ(view.pointCount(rpm), 0) << "drawn at once, not coalesced";
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.pointCount(rpm) == 5; }, 3000));
    // Less than a minute of data: the axis still spans a minute, from and to round times.
    EXPECT_GE(view.axisEndMs(), t0 + 4000);
    EXPECT_LE(view.axisStartMs(), t0 + 4000 - TTrendView::minimumSpanMs);
    EXPECT_LE(view.axisEndMs() - view.axisStartMs(), TTrendView::minimumSpanMs + 20'000);
    EXPECT_EQ(view.axisStartMs() % 10'000, 0);
    EXPECT_EQ(view.axisEndMs() % 10'000, 0);
}

TEST_F(TrendViewTest, AFullBufferIsThinnedToThePlotButKeepsItsPeaks)
{
    std::vector<std::uint16_t> block(50, 0);
    for (std::size_t k = 0; k < buffer.maxSamples(); ++k) {
        block[32117 - 32101] = static_cast<std::uint16_t>(k == 1234 ? 2500 : k == 2345 ? 900 : 1800 + k % 3);
        buffer.addBlock(t0 + static_cast<qint64>(k) * 250, 32101, block);
    }
    view.show();
    view.refresh();
    const QList<QPointF> points = view.points(indexOf("engineSpeed"));
    EXPECT_LT(points.size(), 1800);
    EXPECT_GT(points.size(), 200);
    const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                 [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    EXPECT_EQ(high->y(), 2500);
    EXPECT_EQ(high->x(), static_cast<double>(t0 + 1234 * 250));
    EXPECT_EQ(low->y(), 900);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    // The line still runs from the first column to the last (a column is a few seconds).
    EXPECT_LT(points.front().x() - static_cast<double>(t0), 5000);
    EXPECT_LT(static_cast<double>(buffer.samples().back().timeMs) - points.back().x(), 5000);
}

TEST_F(TrendViewTest, MarksTheStateChangesOnTheTimeAxis)
{
    feed(70, 68, t0);              // mains feeding
    feed(10, 66, t0 + 70'000);     // cranking
    feed(20, 69, t0 + 80'000);     // generator feeding
    view.show();
    view.refresh();
    EXPECT_EQ(view.axisStartMs(), t0); // a round time
    EXPECT_EQ(view.axisEndMs(), t0 + 120'000); // 99 s of data: four 30-second steps
    EXPECT_EQ(view.shownMarks(), (QStringList{"Rede Alimentando", "Partida", "Grupo Alimentando"}));
    EXPECT_TRUE(view.shownGaps().empty());

    // Past the window the first mark goes with its samples.
    feed(3, 69, t0 + TTrendBuffer::defaultWindowMs + 60'000);
    view.refresh();
    EXPECT_EQ(view.shownMarks(), (QStringList{"Partida", "Grupo Alimentando"}));
    // The link was away between the two runs: that span is shown without data.
    const std::vector<std::pair<qint64, qint64>> gap{{t0 + 99'000, t0 + TTrendBuffer::defaultWindowMs + 60'000}};
    EXPECT_EQ(view.shownGaps(), gap);
}

TEST_F(TrendViewTest, WritesTheBuffersCsvAndAPictureOfTheCharts)
{
    feed(20, 68, t0);
    view.show();
    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("t.csv"));
    const QString pngPath = dir.filePath(QStringLiteral("t.png"));
    ASSERT_TRUE(view.writeCsv(csvPath));
    ASSERT_TRUE(view.writePng(pngPath));
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(csv.readAll()), buffer.csv());
    const QImage picture(pngPath);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 400);

    QStringList failures;
    QObject::connect(&view, &TTrendView::failed, [&](const QString& m) { failures.append(m); });
    EXPECT_FALSE(view.writeCsv(dir.filePath(QStringLiteral("missing/t.csv"))));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("missing/t.csv: arquivo ou pasta inexistente")))
        << failures[0].toStdString();
}
