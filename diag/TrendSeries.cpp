/*
 * Holds the table of the twenty trend series and the symbols and captions of their unit groups.
 * Each row gives the key, caption, register, divisor, decimals, unit and generator flag, and its
 * position is the index at() takes. Frequencies and the battery have divisor 10 and one decimal,
 * so a word of 601 reads 60.1. All other series divide by 1 and show whole units.
 */
#include "diag/TrendSeries.h"

namespace {

using U = TTrendUnit;

// Registers and scales as on the display pages 2..17: voltages and currents in
// whole units, frequencies and the battery in tenths.
const std::array<TTrendSeriesInfo, TTrendSeries::count> seriesTable{{
    {"mainsRN", "Rede R-N", 32101, 1.0, 0, U::volts, false},
    {"mainsSN", "Rede S-N", 32102, 1.0, 0, U::volts, false},
    {"mainsTN", "Rede T-N", 32103, 1.0, 0, U::volts, false},
    {"mainsRS", "Rede R-S", 32107, 1.0, 0, U::volts, false},
    {"mainsST", "Rede S-T", 32108, 1.0, 0, U::volts, false},
    {"mainsTR", "Rede T-R", 32109, 1.0, 0, U::volts, false},
    {"generatorUN", "GMG U-N", 32104, 1.0, 0, U::volts, true},
    {"generatorVN", "GMG V-N", 32105, 1.0, 0, U::volts, true},
    {"generatorWN", "GMG W-N", 32106, 1.0, 0, U::volts, true},
    {"generatorUV", "GMG U-V", 32110, 1.0, 0, U::volts, true},
    {"generatorVW", "GMG V-W", 32111, 1.0, 0, U::volts, true},
    {"generatorWU", "GMG W-U", 32112, 1.0, 0, U::volts, true},
    {"mainsHz", "Frequência rede", 32148, 10.0, 1, U::hertz, false},
    {"generatorHz", "Frequência GMG", 32116, 10.0, 1, U::hertz, true},
    {"currentL1", "Corrente L1", 32113, 1.0, 0, U::amperes, false},
    {"currentL2", "Corrente L2", 32114, 1.0, 0, U::amperes, false},
    {"currentL3", "Corrente L3", 32115, 1.0, 0, U::amperes, false},
    {"engineSpeed", "Rotação do motor", 32117, 1.0, 0, U::rpm, false},
    {"waterTemperature", "Temperatura da água", 32118, 1.0, 0, U::celsius, false},
    {"battery", "Bateria", 32120, 10.0, 1, U::battery, false},
}};

} // namespace

// Returns the one static table, so references from at() stay valid for the program's life.
const std::array<TTrendSeriesInfo, TTrendSeries::count>& TTrendSeries::all()
{
    return seriesTable;
}

// Row order, not register order, fixes a series' index: mainsHz reads 32148 yet sits at index 12.
QString TTrendSeries::unitSymbol(TTrendUnit unit)
{
    switch (unit) {
    case U::volts: return QStringLiteral("V");
    case U::hertz: return QStringLiteral("Hz");
    case U::amperes: return QStringLiteral("A");
    case U::rpm: return QStringLiteral("rpm");
    case U::celsius: return QStringLiteral("°C");
    // The battery prints "V" like the voltages but is its own unit group, so it keeps its own
    // value axis.
    case U::battery: return QStringLiteral("V");
    }
    // Reached only for a value outside the enumerators, and gives an empty string.
    return {};
}

QString TTrendSeries::unitCaption(TTrendUnit unit)
{
    switch (unit) {
    case U::volts: return QStringLiteral("Tensões (V)");
    case U::hertz: return QStringLiteral("Frequência (Hz)");
    case U::amperes: return QStringLiteral("Corrente (A)");
    case U::rpm: return QStringLiteral("Rotação (rpm)");
    case U::celsius: return QStringLiteral("Temperatura (°C)");
    // The caption names the group even though its symbol is shared with volts.
    case U::battery: return QStringLiteral("Bateria (V)");
    }
    return {};
}
