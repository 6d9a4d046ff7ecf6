#pragma once
// The live measurements the trends follow: for each, the register it is read
// from, its scale and its unit, written once and read by the sampler, the CSV
// export and the view. The scales are those of the panel's display pages, so a
// plotted value always equals the one the display shows.
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// The charts' unit groups: series of one group share a value axis.
enum class TTrendUnit : std::uint8_t { volts, hertz, amperes, rpm, celsius, battery };

struct TTrendSeriesInfo {
    const char* key;        // stable name: check-box object names, tests
    const char* caption;    // Portuguese caption, in the legend and the CSV header
    std::uint16_t registerNumber;
    double divisor;         // register word / divisor = value in the unit
    int decimals;           // digits after the point the register carries
    TTrendUnit unit;
    bool generator;         // the generator's side (GMG): drawn dashed, the mains' solid
};

class TTrendSeries {
public:
    static constexpr std::size_t count = 20;
    // The live block the samples are read from.
    static constexpr std::uint16_t liveFirst = 32101;
    static constexpr std::uint16_t liveLast = 32199;
    static constexpr std::uint16_t stateRegister = 32147;
    // Seconds left of the cool-down, while the state is 65.
    static constexpr std::uint16_t coolingRegister = 32130;

    static const std::array<TTrendSeriesInfo, count>& all();
    static const TTrendSeriesInfo& at(std::size_t index) { return all()[index]; }
    // The unit's symbol, as printed in the CSV header and on the value axis.
    static QString unitSymbol(TTrendUnit unit);
    // The unit group's caption ("Tensões (V)").
    static QString unitCaption(TTrendUnit unit);
    // The value of one register word in the series' unit.
    static double value(const TTrendSeriesInfo& series, std::uint16_t word) { return word / series.divisor; }
};
