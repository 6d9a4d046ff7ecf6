#pragma once
// The units the gateway serves, each with the name it has in topics (its
// slug). A reloaded registry is compared with the one in force, so that only
// the units added, removed or changed are touched and the others keep their
// sessions, their retained messages and their counters.
#include "fleet/RegistryUnit.h"

#include <QString>
#include <QStringList>

#include <vector>

class TGatewayRoster {
public:
    struct TEntry {
        QString slug;
        TRegistryUnit unit;
    };
    struct TChanges {
        QStringList added;   // slugs, in registry order
        QStringList removed;
        QStringList changed; // same slug, another line, address, key right or interval
        bool empty() const { return added.isEmpty() && removed.isEmpty() && changed.isEmpty(); }
    };

    // "Gerador Pátio 2" -> "gerador-patio-2": lower case ASCII letters, digits
    // and single hyphens, so it is one safe MQTT topic level and a Home
    // Assistant object id. A name with none of those gives "unit".
    static QString slug(const QString& name);

    // Takes the registry's units in its order. Two names with the same slug,
    // or a name whose slug is "gateway" (the gateway's own topic), get "-2",
    // "-3"... in registry order; a unit keeps the slug it had while it stays.
    TChanges apply(const std::vector<TRegistryUnit>& units);

    const std::vector<TEntry>& entries() const { return list; }
    const TEntry* find(const QString& slug) const;

private:
    std::vector<TEntry> list;
};
