/*
 * Tests the numeric spin box: stepping on the decimal grid within its limits, round-half-to-even
 * on the decimal value, whether typed text is accepted or refused, the button auto-repeat timing,
 * and deletion while the line edit has focus. Expected texts are written with a dot and converted
 * to the system decimal separator before comparison.
 */
#include "panel/widgets/NumSpin.h"
#include "panel/ValueIndicator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Swaps the dot for the system separator, so the expected texts hold under any locale.
QString withSeparator(QString text)
{
    return text.replace(QLatin1Char('.'), TValueIndicator::systemDecimalSeparator());
}

TEST(NumSpin, StepsStayOnTheDecimalGridAndWithinTheLimits)
{
    // Each row steps from start and must land exactly on the grid. For example, 59.8 plus three
    // steps of 0.1 reads 60.1. From 69.95, the steps stop at the maximum of 70.0, and five steps
    // down from 40.1 stop at the minimum of 40.0. With the pattern #0.#, 10 shows no decimals.
    const struct {
        const char* format;
        double increment, min, max, start;
        int steps; // positive up, negative down
        double value;
        const char* text;
    } cases[] = {
        {"#0.0", 0.1, 40.0, 70.0, 59.8, 3, 60.1, "60.1"},
        {"#0.0", 0.1, 40.0, 70.0, 69.95, 2, 70.0, "70.0"},
        {"#0.0", 0.1, 40.0, 70.0, 40.1, -5, 40.0, "40.0"},
        {"#0.00", 0.1, 0.0, 10.0, 0.0, 30, 3.0, "3.00"},
        {"#0.#", 1.0, 0.0, 500.0, 9.0, 1, 10.0, "10"},
    };
    for (const auto& c : cases) {
        TNumSpin spin;
        spin.setFormatStr(QString::fromLatin1(c.format));
        spin.setIncrement(c.increment);
        spin.setMinValue(c.min);
        spin.setMaxValue(c.max);
        spin.setValue(c.start);
        for (int i = 0; i < std::abs(c.steps); ++i)
            c.steps > 0 ? spin.stepUp() : spin.stepDown();
        EXPECT_DOUBLE_EQ(spin.value(), c.value) << c.format << " " << c.start;
        EXPECT_EQ(spin.lineEdit()->text(), withSeparator(QString::fromLatin1(c.text))) << c.format << " " << c.start;
    }
}

TEST(NumSpin, RoundsHalfToEvenAsTheNumberReads)
{
    const struct {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {55.25, 1, 55.2}, {55.35, 1, 55.4}, {0.15, 1, 0.2},   {0.25, 1, 0.2},   {55.251, 1, 55.3},
        {2.5, 0, 2.0},    {3.5, 0, 4.0},    {9.95, 1, 10.0},  {99.96, 1, 100.0}, {1.005, 2, 1.0},
        {-55.25, 1, -55.2}, {55.2, 1, 55.2}, {599.0 / 10, 1, 59.9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TNumSpin::roundHalfEven(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
}

// Typed text becomes the value it shows, or is refused whole: the field keeps
// its value and says which text it did not take.
TEST(NumSpin, TypedTextIsTakenAsShownOrRefused)
{
    TNumSpin spin;
    spin.setMinValue(0);
    spin.setMaxValue(50);
    spin.setValue(10);
    QSignalSpy changed(&spin, &TNumSpin::valueChanged);
    QSignalSpy refused(&spin, &TNumSpin::entryRefused);
    const struct {
        const char* typed;
        double value;
        const char* refusedText; // nullptr: taken
    } cases[] = {
        {"7.5", 7.5, nullptr},  {"abc", 7.5, "abc"}, {"999", 7.5, "999"}, {"7.25", 7.2, nullptr},
        {"50.04", 50.0, nullptr}, {"50.06", 50.0, "50.06"}, {"-0.06", 50.0, "-0.06"},
    };
    for (const auto& c : cases) {
        refused.clear();
        spin.lineEdit()->setText(withSeparator(QString::fromLatin1(c.typed)));
        // editingFinished is emitted directly, so no focus change is needed to commit the text.
        emit spin.lineEdit()->editingFinished();
        EXPECT_DOUBLE_EQ(spin.value(), c.value) << c.typed;
        // Whether taken or refused, the edit afterwards shows the spin box's own formatted text.
        EXPECT_EQ(spin.lineEdit()->text(), spin.text()) << c.typed;
        if (c.refusedText) {
            ASSERT_EQ(refused.size(), 1) << c.typed;
            EXPECT_EQ(refused[0][0].toString(), withSeparator(QString::fromLatin1(c.refusedText)));
        } else {
            EXPECT_TRUE(refused.isEmpty()) << c.typed;
        }
    }
    EXPECT_EQ(changed.size(), 3); // 7.5, 7.2, 50.0
}

TEST(NumSpin, HeldButtonRepeatsAfterTheStartDelayUntilReleased)
{
    TNumSpin spin;
    spin.setFormatStr(QStringLiteral("#0"));
    spin.setIncrement(1);
    spin.setMaxValue(1000);
    spin.setStartDelay(300);
    spin.setInterval(20);
    spin.show();

    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(spin.upButton(), Qt::LeftButton);
    // Pressing steps once at once. Repeats follow only after the 300 ms start delay.
    EXPECT_DOUBLE_EQ(spin.value(), 1.0); // one step at once
    // Timers never fire early: before the delay has passed there is no repeat.
    while (clock.elapsed() < 150) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_DOUBLE_EQ(spin.value(), 1.0);
    }
    // Repeats every 20 ms should reach 5 quickly. The ten-second limit only bounds a failing run.
    while (spin.value() < 5 && clock.elapsed() < 10000)
        QTest::qWait(10);
    EXPECT_GE(spin.value(), 5.0);
    QTest::mouseRelease(spin.upButton(), Qt::LeftButton);
    const double released = spin.value();
    // 100 ms covers five repeat intervals, so any repeat still running would change the value.
    QTest::qWait(100);
    EXPECT_DOUBLE_EQ(spin.value(), released);

    QTest::mouseClick(spin.downButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(spin.value(), released - 1);
}

} // namespace

namespace {

// A focused edit emits editingFinished while the spin box is being torn down.
TEST(NumSpin, DestroyedWhileEditingIsSafe)
{
    // The spin box is on the heap so it can be deleted while its line edit still holds focus.
    auto* spin = new TNumSpin;
    spin->show();
    // Activating the window lets setFocus take effect, which the assertion below confirms.
    QApplication::setActiveWindow(spin);
    spin->lineEdit()->setFocus();
    spin->lineEdit()->setText(QStringLiteral("12"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(spin->lineEdit()->hasFocus());
    delete spin; // must neither crash nor call into the half-destroyed spin box
}

} // namespace
