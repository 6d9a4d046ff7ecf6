/*
 * Checks the dot-matrix text display: its fixed size for a given column count and dot size, the
 * rules for column and dot limits, skipping redraws when the text is unchanged, and drawing pixel
 * by pixel. Images come from rendering the widget. Each character cell is compared dot by dot
 * against the glyph bits from the font table, using the widget's own dotOrigin and colours.
 */
#include "panel/widgets/LCD.h"
#include "panel/LcdFont.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Magenta fills any pixel the widget fails to paint, so such pixels fail every comparison with the
// on, off or background colour.
QImage renderOf(TLCD& lcd)
{
    QImage image(lcd.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    lcd.render(&image);
    return image;
}

// Every pixel of every dot of the character at 'position' against a glyph.
void expectCell(const TLCD& lcd, const QImage& image, int position, const TLcdFont::Glyph& glyph)
{
    // Each glyph is five column bytes, and bit n of a byte lights row n. Every dot covers tamDOT
    // by tamDOT pixels starting at dotOrigin.
    for (int column = 0; column < 5; ++column)
        for (int row = 0; row < 8; ++row) {
            const bool lit = (glyph[static_cast<std::size_t>(column)] >> row) & 1;
            const QRgb expected = (lit ? lcd.pixelOn() : lcd.pixelOff()).rgb();
            const QPoint origin = lcd.dotOrigin(position, column, row);
            for (int dy = 0; dy < lcd.tamDOT(); ++dy)
                for (int dx = 0; dx < lcd.tamDOT(); ++dx)
                    ASSERT_EQ(image.pixel(origin.x() + dx, origin.y() + dy), expected)
                        << "position " << position << " column " << column << " row " << row;
        }
}

} // namespace

TEST(LCD, SizeFollowsColsAndDotSize)
{
    // The cases fit a width of (cols * 6 + 1) * (dot + 1) + 1 and a height of 8 * (dot + 1) + 1.
    // For example, 20 columns at dot size 2 give 121 * 3 + 1 = 364 by 3 * 8 + 1 = 25.
    struct Case { int cols; int dot; QSize size; };
    const Case cases[] = {
        {20, 1, {243, 17}},
        {20, 2, {364, 25}},
        {1, 1, {15, 17}},
        {40, 3, {(40 * 6 + 1) * 4 + 1, 33}},
    };
    for (const Case& c : cases) {
        TLCD lcd;
        lcd.setCols(c.cols);
        lcd.setTamDOT(c.dot);
        EXPECT_EQ(lcd.size(), c.size) << c.cols << " x " << c.dot;
        // Minimum and maximum both equal the size, so layouts cannot stretch the display.
        EXPECT_EQ(lcd.minimumSize(), c.size);
        EXPECT_EQ(lcd.maximumSize(), c.size);
        EXPECT_EQ(renderOf(lcd).size(), c.size);
    }
}

TEST(LCD, ColsOutsideOneToFortyAreIgnored)
{
    TLCD lcd;
    lcd.setCols(12);
    // Rejected column counts must leave both the count and the widget size as they were.
    for (int bad : {0, -1, 41, 1000}) {
        lcd.setCols(bad);
        EXPECT_EQ(lcd.cols(), 12) << bad;
        EXPECT_EQ(lcd.size(), TLCD::sizeFor(12, 1));
    }
    lcd.setCols(40);
    EXPECT_EQ(lcd.cols(), 40);
    // A dot size of zero leaves tamDOT at 1.
    lcd.setTamDOT(0);
    EXPECT_EQ(lcd.tamDOT(), 1);
}

TEST(LCD, UnchangedTextCostsNoDrawing)
{
    TLCD lcd;
    lcd.setLine1Txt("  Rede Alimentando  ");
    const quint64 afterFirst = lcd.renderCount();
    // The same text passed as a QString instead of a char pointer still counts as unchanged.
    // Dropping one trailing space then costs exactly one render.
    lcd.setLine1Txt(QStringLiteral("  Rede Alimentando  "));
    EXPECT_EQ(lcd.renderCount(), afterFirst);
    lcd.setLine1Txt("  Rede Alimentando ");
    EXPECT_EQ(lcd.renderCount(), afterFirst + 1);
    EXPECT_EQ(lcd.line1Txt(), "  Rede Alimentando ");
}

TEST(LCD, DrawsGlyphDotsInTheirColours)
{
    for (int dot : {1, 2}) {
        TLCD lcd;
        lcd.setTamDOT(dot);
        lcd.setBackGround(QColor(1, 2, 3));
        lcd.setPixelOn(QColor(255, 255, 0));
        lcd.setPixelOff(QColor(32, 32, 0));
        // The text is four characters on the default 20 columns, so positions 4 to 19 must stay
        // blank.
        lcd.setLine1Txt("A}9~");
        const QImage image = renderOf(lcd);

        expectCell(lcd, image, 0, TLcdFont::glyph('A'));
        expectCell(lcd, image, 1, TLcdFont::glyph('}'));
        expectCell(lcd, image, 3, TLcdFont::glyph('~'));
        // After the short text every position is blank.
        for (int position = 4; position < 20; ++position)
            expectCell(lcd, image, position, TLcdFont::Glyph{});
        // The blank column between characters and the outer frame are background.
        const QPoint spacer = lcd.dotOrigin(0, 5, 3);
        EXPECT_EQ(image.pixel(spacer), QColor(1, 2, 3).rgb());
        EXPECT_EQ(image.pixel(0, 0), QColor(1, 2, 3).rgb());
        EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1), QColor(1, 2, 3).rgb());
    }
}

TEST(LCD, ShowsOnlyTheFirstColsCharacters)
{
    TLCD lcd;
    lcd.setCols(3);
    // With 3 columns, the fourth character W has no cell, and the image width matches sizeFor(3,
    // 1).
    lcd.setLine1Txt("XYZW");
    const QImage image = renderOf(lcd);
    EXPECT_EQ(image.width(), TLCD::sizeFor(3, 1).width());
    expectCell(lcd, image, 2, TLcdFont::glyph('Z'));
}

TEST(LCD, CharactersWithoutGlyphAreBlank)
{
    TLCD lcd;
    // The accented letter, the euro sign and the tab all fall outside the font and render as blank
    // cells between A and B.
    lcd.setLine1Txt(QString::fromUtf8("A\u00e9\u20ac\tB"));
    const QImage image = renderOf(lcd);
    expectCell(lcd, image, 0, TLcdFont::glyph('A'));
    for (int position : {1, 2, 3})
        expectCell(lcd, image, position, TLcdFont::Glyph{});
    expectCell(lcd, image, 4, TLcdFont::glyph('B'));
}

TEST(LCD, ColourChangeRedrawsTheSameText)
{
    TLCD lcd;
    lcd.setLine1Txt("8");
    lcd.setPixelOn(QColor(0, 255, 255));
    QImage image = renderOf(lcd);
    expectCell(lcd, image, 0, TLcdFont::glyph('8'));
    lcd.setPixelOn(QColor(255, 0, 0));
    image = renderOf(lcd);
    expectCell(lcd, image, 0, TLcdFont::glyph('8'));
    // Column 1, row 0 of the glyph for 8 is lit, so after the change it must show the new on
    // colour.
    EXPECT_EQ(image.pixel(lcd.dotOrigin(0, 1, 0)), QColor(255, 0, 0).rgb());
}
