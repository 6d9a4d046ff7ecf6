/*
 * Tests how the roster turns registry units into topic slugs and reports what changed between
 * reloads, and how the topic builder forms and parses per-unit topics. Roster tests call apply
 * several times on one roster, so each call is checked against the state the previous call left.
 * The helpers keep the expectations short: unit fills only name, address and link, and slugs lists
 * the entries in roster order.
 */
#include "cli/GatewayRoster.h"
#include "cli/GatewayTopics.h"

#include <gtest/gtest.h>

namespace {
// Every unit gets address 1 and the same link by default, so two units differ only where a test
// passes another value.
TRegistryUnit unit(const QString& name, std::uint8_t address = 1, const QString& link = QStringLiteral("tcp://127.0.0.1:5905"))
{
    TRegistryUnit u;
    u.name = name;
    u.unit = address;
    u.link = link;
    return u;
}

// The list follows entries(), so comparing it with a QStringList also checks the roster's order.
QStringList slugs(const TGatewayRoster& roster)
{
    QStringList out;
    for (const auto& e : roster.entries())
        out << e.slug;
    return out;
}
} // namespace

TEST(GatewayRoster, SlugIsOneSafeTopicLevel)
{
    // The cases show accents folded to plain letters, runs of spaces and symbols joined into one
    // dash, an underscore turned into a dash, and "unit" used when nothing usable is left.
    const struct {
        const char* name;
        const char* slug;
    } cases[] = {
        {"Gerador Pátio 2", "gerador-patio-2"},
        {"  Hospital  Norte / Bloco-B ", "hospital-norte-bloco-b"},
        {"São João + #1", "sao-joao-1"},
        {"ÇÃO", "cao"},
        {"///", "unit"},
        {"", "unit"},
        {"UNIT_7", "unit-7"},
    };
    // Names are read as UTF-8 so the accented cases reach slug as real non-ASCII letters; the
    // failing name is printed with the error.
    for (const auto& c : cases)
        EXPECT_EQ(TGatewayRoster::slug(QString::fromUtf8(c.name)), QString::fromLatin1(c.slug)) << c.name;
}

TEST(GatewayRoster, CollidingAndReservedSlugsAreNumberedInRegistryOrder)
{
    TGatewayRoster roster;
    // "Pátio", "patio" and "PATIO!" all reduce to patio, so they get patio, patio-2 and patio-3 in
    // list order; "Gateway" becomes gateway-2 although no other unit collides with it, so gateway
    // is held back.
    const auto changes = roster.apply({unit("Pátio"), unit("patio", 2), unit("Gateway", 3), unit("PATIO!", 4)});
    EXPECT_EQ(slugs(roster), (QStringList{"patio", "patio-2", "gateway-2", "patio-3"}));
    // On the first apply every entry is new, so added equals the whole slug list in the same
    // order.
    EXPECT_EQ(changes.added, slugs(roster));
    EXPECT_TRUE(changes.removed.isEmpty());
}

TEST(GatewayRoster, ReloadTouchesOnlyWhatChangedAndKeepsSlugs)
{
    TGatewayRoster roster;
    roster.apply({unit("Pátio"), unit("patio", 2), unit("Norte", 3)});
    // "Pátio" leaves; "patio" keeps "patio-2" rather than taking the freed
    // "patio", so its retained topics and its history stay where they were.
    TRegistryUnit norte = unit("Norte", 3);
    norte.notes = QStringLiteral("notes are not a change");
    norte.modelCode = 4; // nor is what was learned on contact
    // Same name with address 9, so this unit keeps its slug and is reported as changed, not as
    // removed and added.
    TRegistryUnit moved = unit("patio", 9);
    const auto changes = roster.apply({moved, norte, unit("Sul", 5)});
    EXPECT_EQ(changes.removed, QStringList{"patio"});
    EXPECT_EQ(changes.changed, QStringList{"patio-2"});
    EXPECT_EQ(changes.added, QStringList{"sul"});
    EXPECT_EQ(slugs(roster), (QStringList{"patio-2", "norte", "sul"}));
    ASSERT_NE(roster.find(QStringLiteral("patio-2")), nullptr);
    // find returns the updated unit under the slug it kept, now carrying the new address.
    EXPECT_EQ(roster.find(QStringLiteral("patio-2"))->unit.unit, 9);
    EXPECT_EQ(roster.find(QStringLiteral("patio")), nullptr);

    TRegistryUnit keys = unit("Sul", 5);
    // Only keys differs from the previous apply, and unlike notes or modelCode it counts as a
    // change.
    keys.keys = true;
    const auto again = roster.apply({moved, norte, keys});
    EXPECT_EQ(again.changed, QStringList{"sul"});
    EXPECT_TRUE(again.added.isEmpty() && again.removed.isEmpty());
    // A third identical apply reports nothing, so apply compares with what it holds now.
    EXPECT_TRUE(roster.apply({moved, norte, keys}).empty());
}

TEST(GatewayTopics, BuildsAndReadsTheUnitTopics)
{
    const TGatewayTopics topics(QStringLiteral("site/a"));
    EXPECT_EQ(topics.state(QStringLiteral("norte")), "site/a/norte/state");
    EXPECT_EQ(topics.availability(QStringLiteral("norte")), "site/a/norte/availability");
    EXPECT_EQ(topics.event(QStringLiteral("norte")), "site/a/norte/event");
    EXPECT_EQ(topics.gatewayAvailability(), "site/a/gateway/availability");
    EXPECT_EQ(topics.keySetFilter(), "site/a/+/key/set");
    EXPECT_EQ(topics.keySetUnit("site/a/norte/key/set"), QStringLiteral("norte"));
    // Refused: a topic that is not key/set, another prefix, an empty slug, a slug spanning two
    // levels, and key/set with no slug level.
    for (const char* other : {"site/a/norte/state", "site/b/norte/key/set", "site/a//key/set", "site/a/x/y/key/set",
                              "site/a/key/set"})
        EXPECT_FALSE(topics.keySetUnit(other).has_value()) << other;
    // checkPrefix returns an error text that is empty when the prefix is valid; empty, wildcard,
    // leading, trailing or doubled slashes are all refused.
    for (const char* bad : {"", "r47/#", "a/+/b", "/r47", "r47/", "a//b"})
        EXPECT_FALSE(TGatewayTopics::checkPrefix(QString::fromLatin1(bad)).isEmpty()) << bad;
    EXPECT_TRUE(TGatewayTopics::checkPrefix(QStringLiteral("plant/r47")).isEmpty());
}
