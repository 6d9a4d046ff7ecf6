#include "panel/LcdFont.h"

#include <gtest/gtest.h>

#include <set>

TEST(LcdFont, PanelGlyphsHaveTheirExactColumns)
{
    EXPECT_EQ(TLcdFont::glyph('}'), (TLcdFont::Glyph{0x0E, 0x10, 0xFE, 0x11, 0x0E}));
    EXPECT_EQ(TLcdFont::glyph('~'), (TLcdFont::Glyph{0x00, 0x0E, 0x11, 0x11, 0x0E}));
}

TEST(LcdFont, CodesWithoutGlyphAreBlank)
{
    const TLcdFont::Glyph blank{};
    for (int code : {0, 10, 31, 127, 128, 200, 255})
        EXPECT_EQ(TLcdFont::glyph(code), blank) << code;
    EXPECT_EQ(TLcdFont::glyph(' '), blank);
    EXPECT_EQ(TLcdFont::glyph(static_cast<char>(0xE9)), blank);
}

TEST(LcdFont, EveryPrintableCodeHasItsOwnVisibleGlyph)
{
    std::set<TLcdFont::Glyph> seen;
    for (int code = 33; code <= 126; ++code) {
        const TLcdFont::Glyph glyph = TLcdFont::glyph(code);
        EXPECT_NE(glyph, TLcdFont::Glyph{}) << "code " << code << " is blank";
        EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats an earlier glyph";
    }
}

TEST(LcdFont, GlyphsAreDrawnWhereExpected)
{
    // Columns run left to right and bit 0 is the top row: '1' has its flag at
    // the upper left, a stroke in the middle and a three-dot foot.
    EXPECT_EQ(TLcdFont::glyph('1'), (TLcdFont::Glyph{0x00, 0x42, 0x7F, 0x40, 0x00}));
    // '_' lights only row 6; '-' only row 3.
    EXPECT_EQ(TLcdFont::glyph('_'), (TLcdFont::Glyph{0x40, 0x40, 0x40, 0x40, 0x40}));
    EXPECT_EQ(TLcdFont::glyph('-'), (TLcdFont::Glyph{0x08, 0x08, 0x08, 0x08, 0x08}));
}
