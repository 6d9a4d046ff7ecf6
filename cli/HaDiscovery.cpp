/*
 * Builds the Home Assistant discovery messages for one unit: one retained config per entry of the
 * sensor table and one per lamp. Each config is a compact JSON object naming the unit's state
 * topic, a value template, both availability topics and a shared device block. All ids come from
 * nodeId, so the same unit served under two prefixes gives separate entities. removals calls
 * configs with a unit that has only its slug, which yields the very same topics, and then empties
 * every payload.
 */
#include "cli/HaDiscovery.h"

#include "cli/GatewayRoster.h"
#include "cli/StatusReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// One entity: its object id, its caption, where its value lies in the state
// JSON, and how Home Assistant should show it.
struct TSensor {
    // Joined to the node id, this becomes the config topic's object level and the entity's
    // unique_id, so it must differ from every other sensor's and lamp's id.
    const char* object;
    const char* caption;
    // A template that Home Assistant evaluates against the state JSON to get the entity's value.
    const char* template_;
    // Read with fromUtf8 rather than fromLatin1, since one entry holds "°C".
    const char* unit;        // "" without a unit
    const char* deviceClass; // "" without one
    const char* stateClass;  // "" without one
};

// Pastes a measurement's name into the template by string-literal concatenation:
// R47_MEASUREMENT("starts") gives "{{ value_json.measurements.starts.value }}".
#define R47_MEASUREMENT(name) "{{ value_json.measurements." name ".value }}"

// The order of this table is the order in which the config messages are produced. An empty unit,
// device class or state class leaves that key out of the config.
constexpr TSensor sensors[] = {
    {"state", "State", "{{ value_json.stateText }}", "", "", ""},
    {"state_code", "State code", "{{ value_json.state }}", "", "", ""},
    {"mode", "Mode", "{{ value_json.mode }}", "", "", ""},
    {"mains_voltage", "Mains voltage R-N", R47_MEASUREMENT("mainsVoltageRN"), "V", "voltage", "measurement"},
    {"generator_voltage", "Generator voltage U-N", R47_MEASUREMENT("generatorVoltageUN"), "V", "voltage",
     "measurement"},
    {"generator_frequency", "Generator frequency", R47_MEASUREMENT("generatorFrequency"), "Hz", "frequency",
     "measurement"},
    {"mains_frequency", "Mains frequency", R47_MEASUREMENT("mainsFrequency"), "Hz", "frequency", "measurement"},
    {"load_current_l1", "Load current L1", R47_MEASUREMENT("loadCurrentL1"), "A", "current", "measurement"},
    {"load_current_l2", "Load current L2", R47_MEASUREMENT("loadCurrentL2"), "A", "current", "measurement"},
    {"load_current_l3", "Load current L3", R47_MEASUREMENT("loadCurrentL3"), "A", "current", "measurement"},
    {"active_power", "Active power", R47_MEASUREMENT("activePowerTotal"), "kW", "power", "measurement"},
    {"power_factor", "Power factor", R47_MEASUREMENT("powerFactorTotal"), "", "power_factor", "measurement"},
    {"engine_speed", "Engine speed", R47_MEASUREMENT("engineSpeed"), "rpm", "", "measurement"},
    {"water_temperature", "Water temperature", R47_MEASUREMENT("waterTemperature"), "°C", "temperature",
     "measurement"},
    {"oil_pressure", "Oil pressure", R47_MEASUREMENT("oilPressure"), "bar", "pressure", "measurement"},
    {"battery_voltage", "Battery voltage", R47_MEASUREMENT("batteryVoltage"), "V", "voltage", "measurement"},
    // 32130 holds the cooling-down time while the engine cools: the meter is then not in the state.
    {"hour_meter", "Hour meter",
     "{% if value_json.measurements.hourMeter is defined %}{{ value_json.measurements.hourMeter.value }}"
     "{% else %}{{ this.state }}{% endif %}",
     "h", "duration", "total_increasing"},
    {"starts", "Starts", R47_MEASUREMENT("starts"), "", "", "total_increasing"},
    {"hours_to_maintenance", "Hours to maintenance", R47_MEASUREMENT("hoursToMaintenance"), "h", "duration",
     "measurement"},
};
#undef R47_MEASUREMENT

// The lamps by their names in the state JSON.
constexpr std::pair<const char*, const char*> lamps[] = {
    {"generatorSwitch", "Generator switch lamp"}, {"generator", "Generator lamp"}, {"engine", "Engine lamp"},
    {"mainsSwitch", "Mains switch lamp"},         {"mains", "Mains lamp"},         {"alarm", "Alarm lamp"},
    {"warning", "Warning lamp"},                  {"inhibited", "Inhibited lamp"}, {"manual", "Manual lamp"},
    {"automatic", "Automatic lamp"},
};

// Runs the camelCase lamp name through the slug rules, which only lowercase it, because letters
// never get a hyphen between them: "generatorSwitch" gives "lamp_generatorswitch".
QString lampObject(const char* lamp)
{
    return QStringLiteral("lamp_") + TGatewayRoster::slug(QString::fromLatin1(lamp)).replace(u'-', u'_');
}

// The node of the topic and the ids: the prefix keeps two gateways' units apart.
QString nodeId(const TGatewayTopics& topics, const QString& slug)
{
    // Turns the prefix into a slug and joins it to the unit's slug, then swaps hyphens for
    // underscores. The prefix "r47" with "gerador-patio-2" gives "r47_gerador_patio_2", and
    // "site/r47" contributes "site_r47".
    QString id = TGatewayRoster::slug(topics.prefix()) + u'_' + slug;
    return id.replace(u'-', u'_');
}
} // namespace

QByteArray THaDiscovery::configTopic(const TGatewayTopics& topics, const QString& slug, const char* object)
{
    // For example "homeassistant/sensor/r47_gerador_patio_2/mains_voltage/config", which depends
    // only on the prefix, the slug and the object.
    return QStringLiteral("%1/sensor/%2/%3/config")
        .arg(QLatin1String(discoveryPrefix), nodeId(topics, slug), QString::fromLatin1(object))
        .toUtf8();
}

std::vector<TMqttMessage> THaDiscovery::configs(const TGatewayTopics& topics, const TGatewayUnit& unit)
{
    const QString node = nodeId(topics, unit.slug);
    QJsonObject device;
    device[QStringLiteral("identifiers")] = QJsonArray{node};
    device[QStringLiteral("name")] = unit.name;
    // The first status register, read through TStatusReport, names the model. Before the unit has
    // been read, the device block carries no model.
    if (!unit.status.empty())
        device[QStringLiteral("model")] = TStatusReport::modelName(unit.status[0]);
    // Together with availability_mode "all", the entity counts as available only while both topics
    // say so.
    QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), QString::fromUtf8(topics.gatewayAvailability())}},
        QJsonObject{{QStringLiteral("topic"), QString::fromUtf8(topics.availability(unit.slug))}},
    };
    const QString stateTopic = QString::fromUtf8(topics.state(unit.slug));
    const auto config = [&](const QString& object, const QString& caption, const QString& valueTemplate) {
        QJsonObject o;
        o[QStringLiteral("name")] = caption;
        // The unique_id and the object_id are the same text, for example
        // "r47_gerador_patio_2_mains_voltage".
        o[QStringLiteral("unique_id")] = node + u'_' + object;
        o[QStringLiteral("object_id")] = node + u'_' + object;
        o[QStringLiteral("state_topic")] = stateTopic;
        o[QStringLiteral("value_template")] = valueTemplate;
        o[QStringLiteral("availability")] = availability;
        o[QStringLiteral("availability_mode")] = QStringLiteral("all");
        // Every config carries the same device block, and its single identifier (the node id) is
        // what groups the entities into one device.
        o[QStringLiteral("device")] = device;
        return o;
    };
    std::vector<TMqttMessage> out;
    const auto add = [&](const QString& object, const QJsonObject& o) {
        // Retained, so a subscriber that connects later still receives the config. The object ids
        // are plain ASCII, so the Latin-1 conversion keeps them intact.
        out.push_back({configTopic(topics, unit.slug, object.toLatin1().constData()),
                       QJsonDocument(o).toJson(QJsonDocument::Compact), true, 1});
    };
    for (const TSensor& s : sensors) {
        QJsonObject o = config(QString::fromLatin1(s.object), QString::fromLatin1(s.caption),
                               QString::fromUtf8(s.template_));
        // A table entry's empty string is tested through its first character, and that key is then
        // left out.
        if (*s.unit)
            o[QStringLiteral("unit_of_measurement")] = QString::fromUtf8(s.unit);
        if (*s.deviceClass)
            o[QStringLiteral("device_class")] = QString::fromLatin1(s.deviceClass);
        if (*s.stateClass)
            o[QStringLiteral("state_class")] = QString::fromLatin1(s.stateClass);
        add(QString::fromLatin1(s.object), o);
    }
    for (const auto& [lamp, caption] : lamps) {
        QJsonObject o = config(lampObject(lamp), QString::fromLatin1(caption),
                               QStringLiteral("{{ value_json.lamps.%1 }}").arg(QLatin1String(lamp)));
        // Each lamp is an enum sensor with three values, read from value_json.lamps.<name> in the
        // state JSON.
        o[QStringLiteral("device_class")] = QStringLiteral("enum");
        o[QStringLiteral("options")] = QJsonArray{QStringLiteral("off"), QStringLiteral("on"), QStringLiteral("flashing")};
        add(lampObject(lamp), o);
    }
    return out;
}

std::vector<TMqttMessage> THaDiscovery::removals(const TGatewayTopics& topics, const QString& slug)
{
    // The topics depend only on the slug, so a unit that has only a slug reproduces every topic
    // that configs published.
    TGatewayUnit unit;
    unit.slug = slug;
    std::vector<TMqttMessage> out = configs(topics, unit);
    // An empty retained payload makes the broker drop the retained config stored on that topic.
    for (TMqttMessage& m : out)
        m.payload.clear();
    return out;
}
