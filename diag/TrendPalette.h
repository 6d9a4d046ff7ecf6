#pragma once
// The colour and line style of each trend series. The chart's own theme has
// five colours and repeats them, so the twelve voltages shared colours: here
// every series of a chart takes the next of twelve colours, chosen so that any
// two differ plainly for normal sight and, within the mains' six and the
// generator's six, for the three kinds of colour blindness too. The generator's
// lines are dashed and the mains' solid: a second cue that needs no colour.
// Every colour stands out from the white plot (contrast above 3:1).
#include <array>
#include <cstddef>
#include <cstdint>

class TTrendPalette {
public:
    static constexpr std::size_t size = 12;

    struct TStyle {
        std::uint32_t rgb = 0; // 0xRRGGBB
        bool dashed = false;
    };

    static const std::array<std::uint32_t, size>& colours();
    // The style of series `series` (an index of TTrendSeries::all()).
    static TStyle styleOf(std::size_t series);
};
