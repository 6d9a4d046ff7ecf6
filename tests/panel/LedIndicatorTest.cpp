/*
 * Tests the round indicator lamp: its size and the colours it paints when off, on and flashing. It
 * checks that setting an unchanged state paints nothing, that mouse clicks do not change it, and
 * that the flash timer runs only while the lamp is both lit and flashing. Paint events are counted
 * by an event filter on the shown lamp.
 */
#include "panel/widgets/LedIndicator.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts paint events reaching the lamp. Returning false lets each paint proceed normally.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class LedIndicatorTest : public ::testing::Test {
protected:
    // The filter is installed after the first show and settle, and the count is reset, so only
    // paints caused by the test itself are counted.
    void SetUp() override
    {
        lamp.setColorOn(QColor(255, 0, 0));
        lamp.setColorOff(QColor(64, 0, 0));
        lamp.show();
        lamp.installEventFilter(&counter);
        settle();
        counter.paints = 0;
    }
    // Five rounds of event processing drain the update and paint events that are already posted.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Samples pixel (7, 8), near the centre of the 14 by 14 lamp, where only the lamp colour
    // shows.
    QColor painted()
    {
        return lamp.grab().toImage().pixelColor(7, 8);
    }
    TLedIndicator lamp;
    PaintCounter counter;
};

TEST_F(LedIndicatorTest, ShowsOnAndOffColours)
{
    EXPECT_EQ(lamp.size(), QSize(14, 14));
    EXPECT_EQ(painted(), QColor(64, 0, 0));
    lamp.setChecked(true);
    EXPECT_EQ(painted(), QColor(255, 0, 0));
    lamp.setFlashing(true); // a flash starts lit
    EXPECT_EQ(painted(), QColor(255, 0, 0));
}

TEST_F(LedIndicatorTest, SettingTheSameStateDoesNotRedraw)
{
    lamp.setChecked(false);
    lamp.setFlashing(false);
    settle();
    EXPECT_EQ(counter.paints, 0);
    lamp.setChecked(true);
    settle();
    EXPECT_GT(counter.paints, 0);
}

TEST_F(LedIndicatorTest, ClicksChangeNothing)
{
    lamp.setChecked(true);
    QTest::mouseClick(&lamp, Qt::LeftButton);
    QTest::mouseDClick(&lamp, Qt::LeftButton);
    EXPECT_TRUE(lamp.checked());
    EXPECT_FALSE(lamp.flashing());
}

TEST_F(LedIndicatorTest, FlashesOnlyWhileLitAndFlashing)
{
    lamp.setFlashing(true);
    // Flashing an unlit lamp starts no timer and keeps the off colour.
    EXPECT_FALSE(lamp.isFlashTimerActive());
    EXPECT_EQ(lamp.shownColor(), QColor(64, 0, 0));

    lamp.setChecked(true);
    ASSERT_TRUE(lamp.isFlashTimerActive());
    // Both colours show within a few flash periods.
    bool sawOn = false;
    bool sawOff = false;
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms for up to five seconds until both colours have been seen.
    while (!(sawOn && sawOff) && clock.elapsed() < 5000) {
        QTest::qWait(20);
        sawOn |= lamp.shownColor() == QColor(255, 0, 0);
        sawOff |= lamp.shownColor() == QColor(64, 0, 0);
    }
    EXPECT_TRUE(sawOn);
    EXPECT_TRUE(sawOff);

    // Unlighting stops the timer and shows the off colour. Stopping the flash on a lit lamp leaves
    // it steadily on.
    lamp.setChecked(false);
    EXPECT_FALSE(lamp.isFlashTimerActive());
    EXPECT_EQ(lamp.shownColor(), QColor(64, 0, 0));
    lamp.setChecked(true);
    lamp.setFlashing(false);
    EXPECT_FALSE(lamp.isFlashTimerActive());
    EXPECT_EQ(lamp.shownColor(), QColor(255, 0, 0));
}

} // namespace
