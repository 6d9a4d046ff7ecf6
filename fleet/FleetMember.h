#pragma once
// One unit the fleet polls: what it is called, the line it hangs on, its
// address there and how often it is polled (0: the fleet's default). The
// registry's units become these; the fleet needs nothing else of them.
#include "link/LinkDescription.h"

#include <QString>

#include <cstdint>

struct TFleetMember {
    QString name;
    TLinkDescription link;
    std::uint8_t unit = 1;
    int pollIntervalMs = 0;
};
