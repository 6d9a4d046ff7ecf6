#pragma once
// A registry unit for the fleet's tests: a name, a link text and an address.
#include "fleet/RegistryUnit.h"

#include <cstdint>

namespace fleet_test {
inline TRegistryUnit registryUnit(const char* name, const char* link, std::uint8_t address)
{
    TRegistryUnit unit;
    unit.name = QString::fromUtf8(name);
    unit.link = QString::fromUtf8(link);
    unit.unit = address;
    return unit;
}
} // namespace fleet_test
