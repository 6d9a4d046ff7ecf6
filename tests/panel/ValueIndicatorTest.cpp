/*
 * Checks number formatting by pattern, with an explicit decimal separator. A 0 always writes a
 * digit, a # writes one only when needed, the integer part grows past the pattern, and rounding is
 * half away from zero. It also checks that an indicator object keeps its value and recomputes its
 * text when the pattern or separator changes.
 */
#include "panel/ValueIndicator.h"

#include <gtest/gtest.h>

TEST(ValueIndicator, FormatsByPattern)
{
    struct Case { float value; const char* pattern; const char* text; };
    // Integer digits beyond the pattern are still written, so 123.4 with #00.0 gives 123.4.
    // Rounding can add a digit, so 99.96 gives 100.0. A minus sign goes before the zero padding,
    // as in -00002.5. With #.00, a zero integer part writes no digit at all.
    const Case cases[] = {
        // Frequencies and battery voltage.
        {60.1f, "#00.0", "60.1"},
        {5.0f, "#00.0", "05.0"},
        {0.0f, "#00.0", "00.0"},
        {123.4f, "#00.0", "123.4"},
        {99.96f, "#00.0", "100.0"},
        // Oil pressure.
        {3.5f, "##0.00", "3.50"},
        {0.07f, "##0.00", "0.07"},
        {0.0f, "##0.00", "0.00"},
        // Power per phase.
        {9.96f, "#0.0", "10.0"},
        {9.94f, "#0.0", "9.9"},
        {-12.3f, "#0.0", "-12.3"},
        {-0.5f, "#0.0", "-0.5"},
        {1234.5f, "#0.0", "1234.5"},
        // Power factors.
        {0.92f, "0.00", "0.92"},
        {-0.87f, "0.00", "-0.87"},
        {1.0f, "0.00", "1.00"},
        // Totals.
        {125.5f, "000000.0", "000125.5"},
        {-2.5f, "00000.0", "-00002.5"},
        {2.5f, "000000.0", "000002.5"},
        {6553.5f, "000000000.0", "000006553.5"},
        {12.3f, "000.0", "012.3"},
        {4321.0f, "000000", "004321"},
        {65535.0f, "000000", "065535"},
        {123.0f, "00000", "00123"},
        {1234567.0f, "00000", "1234567"},
        {0.0f, "00", "00"},
        {7.0f, "00", "07"},
        {42.0f, "00", "42"},
        {179.0f, "00", "179"},
        // Half away from zero, judged on the number as written.
        {0.25f, "0.0", "0.3"},
        {-0.25f, "0.0", "-0.3"},
        {0.15f, "0.0", "0.2"},
        {2.5f, "00", "03"},
        {-2.5f, "00", "-03"},
        {0.24f, "0.0", "0.2"},
        // No "-0.0" for negatives that round to zero.
        {-0.04f, "0.0", "0.0"},
        // Optional decimals.
        {1.5f, "0.##", "1.5"},
        {2.0f, "0.##", "2"},
        {0.5f, "#.00", ".50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TValueIndicator::format(c.value, QString::fromLatin1(c.pattern), u'.'), QString::fromLatin1(c.text))
            << c.value << " with " << c.pattern;
}

TEST(ValueIndicator, WritesTheGivenDecimalSeparator)
{
    // Only the separator changes. The digits and rounding match the dot cases above.
    EXPECT_EQ(TValueIndicator::format(-2.5f, u"00000.0", u','), "-00002,5");
    EXPECT_EQ(TValueIndicator::format(9.96f, u"#0.0", u','), "10,0");
    // A pattern without decimals writes no separator.
    EXPECT_EQ(TValueIndicator::format(12.0f, u"000000", u','), "000012");
}

TEST(ValueIndicator, HoldsValueAndPattern)
{
    // The stored value stays 4.567. Each text is formatted from it, so 4,57 and 004.6 are both
    // rounded from the full value, not from each other.
    TValueIndicator indicator(QStringLiteral("##0.00"), u',');
    indicator.setValue(4.567f);
    EXPECT_EQ(indicator.text(), "4,57");
    indicator.setFormatStr(QStringLiteral("000.0"));
    indicator.setDecimalSeparator(u'.');
    EXPECT_EQ(indicator.text(), "004.6");
    EXPECT_EQ(indicator.value(), 4.567f);
}
