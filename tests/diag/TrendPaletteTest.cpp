// The trend palette measured, not restated: every colour readable on the
// white plot, any two apart for normal sight, and within the mains' six and
// the generator's six apart under simulated colour blindness too; no two
// series of one chart alike.
#include "diag/TrendPalette.h"
#include "diag/TrendSeries.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

using Rgb = std::array<double, 3>; // linear light, 0..1
using Matrix = std::array<Rgb, 3>;

Rgb linear(std::uint32_t rgb)
{
    Rgb out{};
    for (int k = 0; k < 3; ++k) {
        const double c = ((rgb >> (16 - 8 * k)) & 0xFF) / 255.0;
        out[k] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return out;
}

double luminance(const Rgb& c)
{
    return 0.2126729 * c[0] + 0.7151522 * c[1] + 0.0721750 * c[2];
}

// CIE L*a*b* under D65.
Rgb lab(const Rgb& c)
{
    const auto clamp = [](double v) { return std::min(1.0, std::max(0.0, v)); };
    const double r = clamp(c[0]), g = clamp(c[1]), b = clamp(c[2]);
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// Full dichromacy (Machado, Oliveira and Fernandes 2009), in linear light.
const Matrix normal{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Matrix protanopia{{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
const Matrix deuteranopia{{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
const Matrix tritanopia{{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};

// CIE76 colour difference of two palette colours as seen through `vision`.
double difference(std::uint32_t a, std::uint32_t b, const Matrix& vision)
{
    const auto seen = [&](std::uint32_t rgb) {
        const Rgb c = linear(rgb);
        Rgb out{};
        for (int i = 0; i < 3; ++i)
            out[i] = vision[i][0] * c[0] + vision[i][1] * c[1] + vision[i][2] * c[2];
        return lab(out);
    };
    const Rgb p = seen(a), q = seen(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

std::string hex(std::uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", rgb);
    return text;
}

} // namespace

TEST(TrendPalette, EveryColourStandsOutFromTheWhitePlot)
{
    for (const std::uint32_t rgb : TTrendPalette::colours())
        EXPECT_GE(1.05 / (luminance(linear(rgb)) + 0.05), 3.0) << hex(rgb);
}

TEST(TrendPalette, AnyTwoColoursDifferPlainly)
{
    // A difference of 2 is barely seen side by side; thin lines need far more.
    const auto& colours = TTrendPalette::colours();
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (std::size_t j = i + 1; j < colours.size(); ++j)
            EXPECT_GE(difference(colours[i], colours[j], normal), 25.0) << hex(colours[i]) << " " << hex(colours[j]);
}

TEST(TrendPalette, TheMainsSixAndTheGeneratorsSixDifferForColourBlindSight)
{
    // Mains lines are solid and the generator's dashed: colour has to tell
    // apart the lines of one side only.
    struct Vision {
        const char* name;
        const Matrix& matrix;
    };
    const Vision visions[] = {{"protanopia", protanopia}, {"deuteranopia", deuteranopia}, {"tritanopia", tritanopia}};
    const auto& colours = TTrendPalette::colours();
    for (const Vision& vision : visions)
        for (const std::size_t side : {0u, 6u})
            for (std::size_t i = side; i < side + 6; ++i)
                for (std::size_t j = i + 1; j < side + 6; ++j)
                    EXPECT_GE(difference(colours[i], colours[j], vision.matrix), 18.0)
                        << vision.name << " " << hex(colours[i]) << " " << hex(colours[j]);
}

TEST(TrendPalette, NoTwoSeriesOfAChartLookAlike)
{
    for (std::size_t i = 0; i < TTrendSeries::count; ++i)
        for (std::size_t j = i + 1; j < TTrendSeries::count; ++j) {
            if (TTrendSeries::at(i).unit != TTrendSeries::at(j).unit)
                continue;
            EXPECT_NE(TTrendPalette::styleOf(i).rgb, TTrendPalette::styleOf(j).rgb)
                << TTrendSeries::at(i).caption << " / " << TTrendSeries::at(j).caption;
        }
    // The pair the field saw sharing a colour; and the side decides the dash.
    const auto indexOf = [](const char* key) {
        for (std::size_t i = 0; i < TTrendSeries::count; ++i)
            if (std::string(TTrendSeries::at(i).key) == key)
                return i;
        return TTrendSeries::count;
    };
    EXPECT_NE(TTrendPalette::styleOf(indexOf("mainsTN")).rgb, TTrendPalette::styleOf(indexOf("generatorVN")).rgb);
    EXPECT_FALSE(TTrendPalette::styleOf(indexOf("mainsTN")).dashed);
    EXPECT_TRUE(TTrendPalette::styleOf(indexOf("generatorVN")).dashed);
    EXPECT_TRUE(TTrendPalette::styleOf(indexOf("generatorHz")).dashed);
    EXPECT_FALSE(TTrendPalette::styleOf(indexOf("engineSpeed")).dashed);
}
