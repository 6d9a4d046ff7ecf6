#pragma once
// A registered unit the window is to show: its name and the link to build,
// with the unit's address as the link's own. The window's link mode is fixed
// when it is built (its password rules, its settings dialog and its tools
// follow it), so a unit on the other kind of line is refused with the reason
// rather than half served.
#include "fleet/RegistryUnit.h"
#include "link/LinkDescription.h"

#include <QString>

#include <optional>

class TChosenUnit {
public:
    QString name;
    TLinkDescription link;

    // The unit as the window on `transport` can reach it, or nullopt with the
    // reason in the window's words.
    static std::optional<TChosenUnit> choose(const TRegistryUnit& unit, TLinkDescription::TTransport transport,
                                             QString* error);
};
