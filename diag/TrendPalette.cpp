#include "diag/TrendPalette.h"

#include "diag/TrendSeries.h"

namespace {

// Picked by a search over the sRGB colours darker than 3:1 against white,
// maximising the least CIEDE2000 difference of any two (about 22 here), with
// the differences under simulated protanopia, deuteranopia and tritanopia
// counted within the first six, the last six and the first three. A chart's
// series take them in order, so a chart of two or three gets the first ones.
constexpr std::array<std::uint32_t, TTrendPalette::size> colourTable{
    0xC300F0, // violet
    0x003C87, // navy
    0x870F1E, // wine
    0x877800, // olive
    0x009696, // teal
    0xE12D78, // pink
    0xE12D00, // vermilion
    0xB48778, // tan
    0x0F87E1, // sky blue
    0x0F5A4B, // pine
    0x786987, // grey violet
    0x691E69, // plum
};

} // namespace

const std::array<std::uint32_t, TTrendPalette::size>& TTrendPalette::colours()
{
    return colourTable;
}

TTrendPalette::TStyle TTrendPalette::styleOf(std::size_t series)
{
    const TTrendSeriesInfo& info = TTrendSeries::at(series);
    std::size_t place = 0; // the series' place among those of its chart
    for (std::size_t i = 0; i < series; ++i)
        if (TTrendSeries::at(i).unit == info.unit)
            ++place;
    return {colourTable[place % size], info.generator};
}
