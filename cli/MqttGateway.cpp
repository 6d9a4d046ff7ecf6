/*
 * Turns unit reports into MQTT messages handed to the client, and key/set messages from the broker
 * into key presses. A record per slug in known, kept by updateUnit, holds what was last published:
 * a state goes out once per new reply, availability only on a change and discovery once.
 * removeUnit drops that record and clears the unit's retained topics. keyMessage reads the same
 * record to decide whether a key may be pressed, and farewell builds its offline messages from it.
 */
#include "cli/MqttGateway.h"

#include "cli/HaDiscovery.h"
#include "cli/MqttClient.h"
#include "cli/StatusReport.h"
#include "panel/PanelLayout.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The page a state shows on its display lines: the first, as the panel opens.
constexpr int statePage = 1;

// Used only for the log line of a press: the label of the layout key with this code, or the bare
// number when no key has it (code 7 with no match gives "7").
QString keyLegend(std::uint8_t code)
{
    for (const TKeySpec& key : TPanelLayout::keys())
        if (key.code == code)
            return QString::fromUtf8(key.label);
    return QString::number(code);
}
} // namespace

TMqttGateway::TMqttGateway(TMqttClient& client, TMqttGatewayOptions options, const TGatewayLog& log, QObject* parent)
    : QObject(parent), client(client), options(std::move(options)), log(log)
{
    // Every message the client receives comes here; keyMessage drops topics that are not a unit's
    // key/set.
    connect(&client, &TMqttClient::messageArrived, this, &TMqttGateway::keyMessage);
}

void TMqttGateway::start()
{
    // Retained: kept by the client and published again after each reconnect,
    // over the will the broker put there while the gateway was away.
    client.publish({options.topics.gatewayAvailability(), online, true, 1});
    client.subscribe(options.topics.keySetFilter(), 1);
}

QByteArray TMqttGateway::statePayload(const TGatewayUnit& unit)
{
    // The state carries the display lines of statePage only, whatever page the panel shows.
    const TStatusReport report(unit.live, unit.status, statePage, unit.lastReply, unit.address);
    return QJsonDocument(report.json()).toJson(QJsonDocument::Compact);
}

QByteArray TMqttGateway::eventPayload(const TGatewayEvent& event)
{
    QJsonObject o;
    o[QStringLiteral("time")] = TStatusReport::isoTime(event.time);
    o[QStringLiteral("unit")] = event.unitName;
    o[QStringLiteral("event")] = QString::fromLatin1(TGatewayEvent::kindName(event.kind));
    o[QStringLiteral("stateText")] = event.stateText;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void TMqttGateway::updateUnit(const TGatewayUnit& unit)
{
    TKnown& k = known[unit.slug];
    k.name = unit.name;
    k.keys = unit.keys;
    // Discovery goes out at most once per record; removeUnit erases the record, so a unit that
    // comes back after removal is discovered again.
    if (options.haDiscovery && !k.discovered) {
        for (TMqttMessage& m : THaDiscovery::configs(options.topics, unit))
            client.publish(std::move(m));
        k.discovered = true;
    }
    // A state for each valid reply: a row told again without one (its line
    // changed state, a read failed) has nothing new to say.
    if (unit.up && unit.hasBlocks() && (!k.stateOf.isValid() || unit.lastReply != k.stateOf)) {
        client.publish({options.topics.state(unit.slug), statePayload(unit), true, 1});
        k.stateOf = unit.lastReply;
    }
    // up starts empty, so the first update publishes availability, online or offline; later ones
    // publish only on a change.
    if (k.up != unit.up) {
        client.publish({options.topics.availability(unit.slug), unit.up ? online : offline, true, 1});
        k.up = unit.up;
    }
}

void TMqttGateway::publishEvent(const TGatewayEvent& event)
{
    client.publish({options.topics.event(event.slug), eventPayload(event), false, 1});
}

void TMqttGateway::removeUnit(const QString& slug)
{
    const auto it = known.find(slug);
    // Removal configs only for a unit that was discovered; state and availability are cleared
    // either way, as retained messages with empty payloads.
    if (it != known.end() && it->discovered)
        for (TMqttMessage& m : THaDiscovery::removals(options.topics, slug))
            client.publish(std::move(m));
    known.remove(slug);
    client.publish({options.topics.state(slug), {}, true, 1});
    client.publish({options.topics.availability(slug), {}, true, 1});
}

std::vector<TMqttMessage> TMqttGateway::farewell() const
{
    std::vector<TMqttMessage> out;
    // One offline per known unit, then the gateway's own last: two units give three messages.
    for (auto it = known.begin(); it != known.end(); ++it)
        out.push_back({options.topics.availability(it.key()), offline, true, 1});
    out.push_back({options.topics.gatewayAvailability(), offline, true, 1});
    return out;
}

std::optional<std::uint8_t> TMqttGateway::keyCode(const QString& key)
{
    const QString k = key.trimmed();
    // A single digit maps straight to its value without the layout: "5" gives 5, while "10" goes
    // on to the legend search.
    if (k.size() == 1 && k[0] >= u'0' && k[0] <= u'9')
        return static_cast<std::uint8_t>(k[0].unicode() - u'0');
    // " reset-alarme " becomes "RESET ALARME" here; the comparison below is exact, so only labels
    // in upper case with single spaces can match.
    QString words = k.toUpper();
    words.replace(u'_', u' ').replace(u'-', u' ');
    words = words.simplified();
    for (const TKeySpec& spec : TPanelLayout::keys())
        if (words == QString::fromUtf8(spec.label))
            return spec.code;
    return std::nullopt;
}

void TMqttGateway::keyMessage(const QByteArray& topic, const QByteArray& payload, bool retained)
{
    // Topics that are not a unit's key/set end here, without a log line or keyRefused.
    const std::optional<QString> slug = options.topics.keySetUnit(topic);
    if (!slug)
        return;
    // The payload: the key alone ("START", "5"), or {"key": "START", "by": "who"}.
    QString key = QString::fromUtf8(payload).trimmed();
    QString sender;
    // A JSON object's "key" replaces the raw text, read through toVariant so {"key": 5} gives "5";
    // any payload that is not an object is taken as the key text itself.
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (document.isObject()) {
        key = document[QStringLiteral("key")].toVariant().toString();
        sender = document[QStringLiteral("by")].toString();
    }
    if (sender.isEmpty())
        sender = QStringLiteral("an unnamed sender");
    const QString where = QString::fromUtf8(topic);
    // Logs at most 40 characters of the key. Each check below returns through it, so the first
    // check that fails gives the only reason.
    const auto refuse = [&](const QString& reason) {
        log.warning(QStringLiteral("key \"%1\" on %2 from %3 refused: %4").arg(key.left(40), where, sender, reason));
        emit keyRefused(where, reason);
    };
    if (!options.allowKeys)
        return refuse(QStringLiteral("panel keys over MQTT are off (--allow-keys turns them on)"));
    if (options.brokerUser.isEmpty())
        return refuse(QStringLiteral("the broker connection is not authenticated (give a user in --mqtt)"));
    if (retained)
        return refuse(QStringLiteral("a retained key message would press the key again at every start"));
    // Only units updateUnit has seen are in known; a unit not yet reported is refused as unknown.
    const auto unit = known.constFind(*slug);
    if (unit == known.cend())
        return refuse(QStringLiteral("no unit is called %1").arg(*slug));
    if (!unit->keys)
        return refuse(QStringLiteral("the registry does not let the gateway press %1's keys (\"keys\": true)")
                          .arg(unit->name));
    const std::optional<std::uint8_t> code = keyCode(key);
    if (!code)
        return refuse(QStringLiteral("no panel key is called so: give 0 to 9 or a key's legend"));
    log.notice(QStringLiteral("key %1 (%2) pressed on %3 for %4 (broker user %5) at %6")
                   .arg(keyLegend(*code))
                   .arg(*code)
                   .arg(unit->name, sender, options.brokerUser, TStatusReport::isoTime(QDateTime::currentDateTime())));
    // pressKey may be unset; the press is still logged and keyPressed still emitted.
    if (pressKey)
        pressKey(*slug, *code);
    emit keyPressed(*slug, *code, sender);
}
