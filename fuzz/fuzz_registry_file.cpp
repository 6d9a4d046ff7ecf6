// libFuzzer target for the registry of generator sets: any bytes as its JSON
// file, as a CSV import and as a link text. Whatever is accepted writes out
// and reads back to the same units (and the same link), so a file the program
// saved can always be loaded again.
#include "fleet/LinkAddress.h"
#include "fleet/UnitRegistry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TUnitRegistry registry;
    TUnitRegistry::TLoad load;
    if (registry.fromJson(bytes, load)) {
        TUnitRegistry again;
        if (!again.fromJson(registry.toJson(), load) || again.units() != registry.units())
            std::abort();
    }

    const TUnitRegistry::TCsvImport imported = TUnitRegistry::fromCsv(bytes);
    if (!imported.units.empty()) {
        const TUnitRegistry::TCsvImport back = TUnitRegistry::fromCsv(TUnitRegistry::toCsv(imported.units));
        if (!back.problems.isEmpty() || back.units != imported.units)
            std::abort();
    }

    if (const auto link = TLinkAddress::parse(QString::fromUtf8(bytes))) {
        const auto again = TLinkAddress::parse(TLinkAddress::text(*link));
        if (!again || TLinkAddress::text(*again) != TLinkAddress::text(*link))
            std::abort();
    }
    return 0;
}
