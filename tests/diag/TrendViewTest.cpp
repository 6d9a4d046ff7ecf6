// The trend view fed from a buffer: which series and charts it draws, their
// points and runs, colours, the time axis and the state marks, the cursor's
// readout, the mouse's zoom, and its CSV and PNG files.
#include "DiagTestSupport.h"
#include "diag/TrendBuffer.h"
#include "diag/TrendLabelLayout.h"
#include "diag/TrendTitle.h"
#include "diag/widgets/TrendChartView.h"
#include "diag/widgets/TrendView.h"

#include <QCheckBox>
#include <QDateTime>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>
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

using diagtest::t0;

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

namespace {

// A chart of the view, by its unit's key.
TTrendChartView* chartOf(TTrendView& view, const char* unit)
{
    return view.findChild<TTrendChartView*>(QStringLiteral("TrendChart_") + QLatin1String(unit));
}

void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || button == Qt::NoButton ? Qt::NoButton : button;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The viewport point of a time, halfway down the chart's plot.
QPointF pointAt(const TTrendChartView& chart, qint64 timeMs)
{
    return {chart.xOf(timeMs), chart.plotRect().center().y()};
}

} // namespace

TEST_F(TrendViewTest, EveryVoltageOfTheChartHasItsOwnColour)
{
    std::vector<std::uint16_t> block(50, 0);
    for (int k = 0; k < 10; ++k) {
        for (std::uint16_t r = 32101; r <= 32112; ++r)
            block[r - 32101] = static_cast<std::uint16_t>(200 + r % 20);
        buffer.addBlock(t0 + k * 1000, 32101, block);
    }
    for (const char* key : {"mainsRS", "mainsST", "mainsTR", "generatorUV", "generatorVW", "generatorWU"})
        check(key)->setChecked(true);
    view.show();
    view.refresh();
    std::vector<QRgb> colours;
    for (std::size_t i = 0; i < TTrendSeries::count; ++i)
        if (TTrendSeries::at(i).unit == TTrendUnit::volts) {
            EXPECT_TRUE(view.seriesShown(i));
            colours.push_back(view.colourOf(i).rgb());
        }
    ASSERT_EQ(colours.size(), 12u);
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_NE(view.colourOf(indexOf("mainsTN")), view.colourOf(indexOf("generatorVN")));
}

TEST_F(TrendViewTest, AGapBreaksTheLineAndTheNextRunStartsAfterIt)
{
    feed(10, 68, t0);
    feed(10, 68, t0 + 30'000); // the link away for 20 s
    view.show();
    view.refresh();
    const std::vector<QList<QPointF>> runs = view.runs(indexOf("engineSpeed"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].back().x(), static_cast<double>(t0 + 9000));
    EXPECT_EQ(runs[1].front().x(), static_cast<double>(t0 + 30'000));
    EXPECT_EQ(view.points(indexOf("engineSpeed")).size(), 20);

    // The link back at once: no time gap, still a break.
    buffer.interrupt();
    feed(5, 68, t0 + 40'000);
    view.refresh();
    EXPECT_EQ(view.runs(indexOf("engineSpeed")).size(), 3u);
    // And a run goes with its samples when they leave the buffer's window.
    feed(3, 68, t0 + TTrendBuffer::defaultWindowMs + 38'000); // keeps 40 s on
    view.refresh();
    EXPECT_EQ(view.runs(indexOf("engineSpeed")).size(), 2u);
}

TEST_F(TrendViewTest, TheCursorReadsTimeStateAndValuesUnderTheMouseAndNothingInAGap)
{
    feed(20, 66, t0);          // cranking, the engine speeding up from 1700 rpm
    feed(10, 69, t0 + 60'000); // after a gap
    view.show();
    view.refresh();
    TTrendChartView* rpm = chartOf(view, "rpm");
    ASSERT_NE(rpm, nullptr);
    mouse(rpm->viewport(), QEvent::MouseMove, pointAt(*rpm, t0 + 5000));
    const QString clock = QDateTime::fromMSecsSinceEpoch(t0 + 5000).toString(QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(view.cursorText(), clock + QStringLiteral(" – Partida"));
    EXPECT_EQ(view.valueText(indexOf("engineSpeed")), "1750 rpm");
    EXPECT_EQ(view.valueText(indexOf("battery")), "13.7 V");
    EXPECT_EQ(view.valueText(indexOf("mainsRS")), "") << "an unchecked series reads nothing";

    // In the gap: the time, and no values.
    mouse(rpm->viewport(), QEvent::MouseMove, pointAt(*rpm, t0 + 40'000));
    EXPECT_TRUE(view.cursorText().endsWith(QStringLiteral("sem dados"))) << view.cursorText().toStdString();
    EXPECT_EQ(view.valueText(indexOf("engineSpeed")), "");

    // Off the charts: the readout empties.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(rpm, &leave);
    EXPECT_EQ(view.cursorText(), "");
}

TEST_F(TrendViewTest, ADraggedSpanZoomsEveryChartTheWheelZoomsAndADoubleClickGoesBack)
{
    feed(300, 68, t0);
    view.show();
    view.refresh();
    const qint64 followStart = view.axisStartMs(), followEnd = view.axisEndMs();
    TTrendChartView* volts = chartOf(view, "volts");
    mouse(volts->viewport(), QEvent::MouseButtonPress, pointAt(*volts, t0 + 120'000), Qt::LeftButton);
    mouse(volts->viewport(), QEvent::MouseMove, pointAt(*volts, t0 + 150'000), Qt::LeftButton);
    mouse(volts->viewport(), QEvent::MouseButtonRelease, pointAt(*volts, t0 + 150'000), Qt::LeftButton);
    EXPECT_TRUE(view.zoomed());
    // The chosen 30 s, widened to whole 5-second steps (a pixel is a second here).
    EXPECT_LE(view.axisStartMs(), t0 + 120'000);
    EXPECT_GE(view.axisStartMs(), t0 + 110'000);
    EXPECT_GE(view.axisEndMs(), t0 + 150'000);
    EXPECT_LE(view.axisEndMs(), t0 + 160'000);
    EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("VerTudo"))->isEnabled());
    // Every chart shows the span; the lines hold only its samples and their neighbours.
    const QList<QPointF> rpm = view.points(indexOf("engineSpeed"));
    EXPECT_LE(rpm.size(), 45);
    EXPECT_GE(rpm.front().x(), static_cast<double>(view.axisStartMs() - 1000));

    // New samples leave a zoomed span where it is.
    feed(10, 68, t0 + 300'000);
    view.refresh();
    EXPECT_LE(view.axisEndMs(), t0 + 160'000);

    // A notch of the wheel out, about the middle.
    const qint64 before = view.axisEndMs() - view.axisStartMs();
    QWheelEvent wheel(pointAt(*volts, t0 + 135'000), volts->mapToGlobal(pointAt(*volts, t0 + 135'000)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(volts->viewport(), &wheel);
    EXPECT_TRUE(view.zoomed());
    EXPECT_GT(view.axisEndMs() - view.axisStartMs(), before);

    mouse(volts->viewport(), QEvent::MouseButtonDblClick, pointAt(*volts, t0 + 135'000), Qt::LeftButton);
    EXPECT_FALSE(view.zoomed());
    EXPECT_EQ(view.axisStartMs(), followStart);
    EXPECT_GE(view.axisEndMs(), followEnd);
}

TEST_F(TrendViewTest, StateTextsCoverNeitherEachOtherNorTheLines)
{
    // A state every few seconds, the engine's line rising through the chart.
    const std::uint16_t states[] = {64, 65, 66, 67, 68, 69, 70, 71};
    for (int k = 0; k < 8; ++k)
        feed(6, states[k], t0 + k * 6000);
    view.show();
    view.refresh();
    const auto labels = view.placedLabels();
    const auto traces = view.tracePixels();
    ASSERT_FALSE(traces.empty());
    EXPECT_GE(labels.size(), 5u) << "most have room";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].second.toStdString());
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(labels[i].first.intersects(labels[j].first)) << labels[j].second.toStdString();
        for (const QList<QPointF>& trace : traces)
            EXPECT_FALSE(TTrendLabelLayout::crosses(trace, labels[i].first));
    }
}

TEST_F(TrendViewTest, ThePictureCarriesATitleWithTheControllerDateAndSpan)
{
    feed(30, 68, t0);
    view.setController([] { return QStringLiteral("R47 PMO, porta /dev/ttyUSB0, endereço 1"); });
    view.show();
    const QString expected = TTrendTitle::text(QStringLiteral("R47 PMO, porta /dev/ttyUSB0, endereço 1"), t0,
                                               t0 + 29'000, true);
    EXPECT_EQ(view.title(), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("(29 s)")));

    const QImage image = view.picture();
    const QWidget* charts = view.findChild<QWidget*>(QStringLiteral("TrendCharts"));
    EXPECT_EQ(image.width(), charts->width());
    EXPECT_GT(image.height(), charts->height() + 10);
    // The title is written in the strip over the charts.
    int dark = 0;
    for (int y = 0; y < image.height() - charts->height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 200);
}
