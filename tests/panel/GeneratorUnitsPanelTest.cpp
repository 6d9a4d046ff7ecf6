/*
 * Checks the panel of generator unit radio buttons: its initial hidden state, the fixed place and
 * caption of each unit, and how clicks change the selection and the red caption highlight. It also
 * checks that the connect request reaches the connectClicked signal. Units are reached through
 * unit(n), and the highlight is read from each button's WindowText palette colour.
 */
#include "panel/widgets/GeneratorUnitsPanel.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The highlight is carried by the caption colour in the palette, not by the checked state. The
// later tests show these two can differ.
QColor captionColour(const TGeneratorUnitsPanel& panel, int n)
{
    return panel.unit(n)->palette().color(QPalette::WindowText);
}

TEST(GeneratorUnitsPanel, CreatedHiddenWithUnitOneSelectedInRed)
{
    TGeneratorUnitsPanel panel;
    EXPECT_EQ(panel.objectName(), QStringLiteral("Panel5"));
    EXPECT_TRUE(panel.isHidden());
    EXPECT_TRUE(panel.unit(1)->isChecked());
    EXPECT_EQ(captionColour(panel, 1), QColor(Qt::red));
    EXPECT_NE(captionColour(panel, 2), QColor(Qt::red));
    // The places fit rows of sixteen units, 96 pixels apart, from y = 80. Unit 100 is the fourth
    // unit of row six, so it sits at x = 722 and y = 80 + 6 * 96 = 656. Units 18 and 100 show the
    // caption of unit 1, while units 1, 4 and 17 show their own numbers.
    const struct {
        int n;
        QRect place;
        const char* caption;
    } cases[] = {
        {1, {10, 80, 225, 17}, "Unidade Geradora 001"},
        {4, {722, 80, 225, 17}, "Unidade Geradora 004"},
        {17, {10, 176, 225, 17}, "Unidade Geradora 017"},
        {18, {246, 176, 225, 17}, "Unidade Geradora 001"},
        {100, {722, 656, 225, 17}, "Unidade Geradora 001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panel.unit(c.n)->geometry(), c.place) << c.n;
        EXPECT_EQ(panel.unit(c.n)->text(), QString::fromLatin1(c.caption)) << c.n;
        EXPECT_EQ(panel.unit(c.n)->objectName(), QStringLiteral("ug%1").arg(c.n));
    }
}

TEST(GeneratorUnitsPanel, HandledUnitsMoveTheHighlightOthersOnlySelect)
{
    TGeneratorUnitsPanel panel;
    panel.show();
    // The click lands at (8, 8), inside the indicator area of the 225 by 17 button.
    QTest::mouseClick(panel.unit(5), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(panel.selectedUnit(), 5);
    EXPECT_EQ(captionColour(panel, 5), QColor(Qt::red));
    EXPECT_EQ(captionColour(panel, 1), QColor(Qt::black));

    // Unit 40 becomes checked, but selectedUnit and the red caption stay on unit 5.
    QTest::mouseClick(panel.unit(40), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(panel.unit(40)->isChecked());
    EXPECT_FALSE(panel.unit(5)->isChecked());
    EXPECT_EQ(captionColour(panel, 5), QColor(Qt::red));
    EXPECT_EQ(panel.selectedUnit(), 5);

    // Unit 28 moves the selection and the highlight. Unit 29 afterwards only checks its button.
    QTest::mouseClick(panel.unit(28), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(panel.selectedUnit(), 28);
    EXPECT_EQ(captionColour(panel, 5), QColor(Qt::black));
    QTest::mouseClick(panel.unit(29), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(panel.selectedUnit(), 28);
}

TEST(GeneratorUnitsPanel, ConectarAsksTheWindowToConnect)
{
    TGeneratorUnitsPanel panel;
    QSignalSpy spy(&panel, &TGeneratorUnitsPanel::connectClicked);
    // Clicking Button2 and then Button6 must give exactly one connectClicked emission in total.
    panel.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    panel.findChild<QPushButton*>(QStringLiteral("Button6"))->click();
    EXPECT_EQ(spy.size(), 1);
}

} // namespace
