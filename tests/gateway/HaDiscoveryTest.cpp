/*
 * Checks the discovery configs built for one unit against the state JSON the gateway publishes for
 * it, and checks how key names are parsed. Each config's value_template is matched by a regex, and
 * the one- or two-level field path it names must exist in the parsed state. removals must mirror
 * configs topic for topic, with empty retained payloads that clear those topics on the broker.
 */
#include "GatewayFixture.h"
#include "cli/HaDiscovery.h"
#include "cli/MqttGateway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace gateway_test;

// Every entity reads a field the state really has: a template naming a
// measurement or lamp the state JSON lacks would show "unknown" for ever.
TEST(HaDiscovery, EveryEntityReadsAFieldOfTheUnitsState)
{
    // The expected strings below show that default-constructed topics use the r47 prefix.
    const TGatewayTopics topics;
    const TGatewayUnit unit = sampleUnit(QStringLiteral("Hospital Norte"), QStringLiteral("hospital-norte"));
    const QJsonObject state = QJsonDocument::fromJson(TMqttGateway::statePayload(unit)).object();
    const auto configs = THaDiscovery::configs(topics, unit);
    ASSERT_GE(configs.size(), 20u);
    // Captures the first one or two dotted names after value_json; for example,
    // value_json.lamps.alarm gives lamps and alarm.
    const QRegularExpression path(QStringLiteral(R"(value_json\.([A-Za-z0-9]+)(?:\.([A-Za-z0-9]+))?)"));
    QSet<QString> ids;
    for (const TMqttMessage& m : configs) {
        EXPECT_TRUE(m.retained);
        // In the object id the slug's dashes become underscores and r47_ is put in front.
        EXPECT_TRUE(m.topic.startsWith("homeassistant/sensor/r47_hospital_norte/")) << m.topic.toStdString();
        EXPECT_TRUE(m.topic.endsWith("/config"));
        const QJsonObject c = QJsonDocument::fromJson(m.payload).object();
        EXPECT_EQ(c[u"state_topic"].toString(), QStringLiteral("r47/hospital-norte/state"));
        EXPECT_EQ(c[u"device"][u"identifiers"][0].toString(), QStringLiteral("r47_hospital_norte"));
        EXPECT_EQ(c[u"device"][u"name"].toString(), QStringLiteral("Hospital Norte"));
        EXPECT_EQ(c[u"availability"][0][u"topic"].toString(), QStringLiteral("r47/gateway/availability"));
        EXPECT_EQ(c[u"availability"][1][u"topic"].toString(), QStringLiteral("r47/hospital-norte/availability"));
        const QString id = c[u"unique_id"].toString();
        // unique_id must not repeat across the configs.
        EXPECT_FALSE(ids.contains(id)) << id.toStdString();
        ids.insert(id);
        const auto match = path.match(c[u"value_template"].toString());
        ASSERT_TRUE(match.hasMatch()) << m.payload.toStdString();
        const QJsonValue top = state[match.captured(1)];
        EXPECT_FALSE(top.isUndefined()) << match.captured(1).toStdString();
        if (!match.captured(2).isEmpty()) {
            EXPECT_FALSE(top[match.captured(2)].isUndefined()) << match.captured(0).toStdString();
        }
    }
    for (const char* object : {"generator_voltage", "generator_frequency", "active_power", "lamp_alarm", "state"})
        EXPECT_TRUE(ids.contains(QStringLiteral("r47_hospital_norte_") + QLatin1String(object))) << object;
    const auto removals = THaDiscovery::removals(topics, unit.slug);
    ASSERT_EQ(removals.size(), configs.size());
    // Same order: removal i clears the topic of config i.
    for (std::size_t i = 0; i < configs.size(); ++i) {
        EXPECT_EQ(removals[i].topic, configs[i].topic);
        EXPECT_TRUE(removals[i].payload.isEmpty() && removals[i].retained);
    }
}

TEST(MqttGateway, KeyNamesAreTheDigitsAndTheLegendsOfWatch)
{
    const struct {
        const char* text;
        int code; // -1: refused
    } cases[] = {{"5", 5}, {"0", 0}, {"START", 5}, {"start", 5}, {" Reset_Alarme ", 4}, {"reset-alarme", 4},
                 {"ABRE REDE", 0}, {"AUTO", 1}, {"10", -1}, {"", -1}, {"STARTX", -1}, {"-1", -1}};
    // Digits 0 to 9 and legends map to codes regardless of case and surrounding spaces, with
    // underscore, dash and space treated alike; 10, -1, empty text and near-miss words are
    // refused.
    for (const auto& c : cases) {
        const auto code = TMqttGateway::keyCode(QString::fromLatin1(c.text));
        // A refused key gives an empty optional, read here as -1.
        EXPECT_EQ(code ? int(*code) : -1, c.code) << c.text;
    }
}
