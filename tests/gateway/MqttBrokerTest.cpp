/*
 * Runs the gateway against a test broker on localhost and checks what subscribers see: retained
 * state and availability, live events, behaviour while the broker is away, and the rules for
 * pressing panel keys. Each test builds a client from settingsFor, wraps it in a gateway, starts
 * the client and then the gateway, and feeds units through updateUnit. Publishing is asynchronous,
 * so tests poll with waitUntil, mostly until settled reports that the queue and the in-flight
 * window are empty.
 */
#include "GatewayFixture.h"
#include "cli/MqttClient.h"
#include "cli/MqttGateway.h"
#include "cli/StatusReport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace gateway_test;

namespace {
// An empty user leaves the URL without a user@ part. The client id includes the port, so clients
// of different brokers differ. The will marks the gateway offline as a retained message. A
// one-second reconnect range keeps the broker-away test short.
TMqttSettings settingsFor(quint16 port, const QString& user = {})
{
    TMqttSettings s;
    const QString who = user.isEmpty() ? QString() : user + u'@';
    s.broker = TBrokerAddress::parse(QStringLiteral("mqtt://") + who + QStringLiteral("127.0.0.1:") + QString::number(port));
    s.clientId = QStringLiteral("r47-test-gateway-%1").arg(port);
    s.will = {"r47/gateway/availability", "offline", true, 1};
    s.reconnectMinS = 1;
    s.reconnectMaxS = 1;
    return s;
}

// All that was handed over has been acknowledged by the broker.
bool settled(const TMqttClient& client)
{
    return client.isConnected() && client.queue().pending() == 0 && client.inFlight() == 0;
}

// An unparsable payload gives an empty object, so checks on it fail rather than crash.
QJsonObject json(const std::string& payload)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}
} // namespace

TEST(MqttBroker, StatesAreRetainedWithTheStatusJsonAndEventsFollowLive)
{
    TTestBroker broker;
    ASSERT_NO_FATAL_FAILURE(broker.start());
    TMqttClient client(settingsFor(broker.port));
    const TGatewayLog log([](const QString&) {}, false);
    // As the key test shows, the third setting allows keys and the fourth is the broker user.
    TMqttGateway gateway(client, {TGatewayTopics(), false, false, {}}, log);
    ASSERT_TRUE(client.start()) << client.error().toStdString();
    gateway.start();
    const TGatewayUnit unit = sampleUnit(QStringLiteral("Hospital Norte"), QStringLiteral("hospital-norte"), 3);
    gateway.updateUnit(unit);
    // Waiting until everything is acknowledged puts the retained copies on the broker before the
    // late subscriber connects.
    ASSERT_TRUE(waitUntil([&] { return settled(client); }));

    // A subscriber that comes later is given the retained messages.
    TTestSubscriber late(broker.port, "r47/#");
    ASSERT_TRUE(late.waitFor("r47/gateway/availability", "online"));
    ASSERT_TRUE(late.waitFor("r47/hospital-norte/availability", "online"));
    ASSERT_TRUE(waitUntil([&] { return late.last("r47/hospital-norte/state").has_value(); }));
    const TReceived state = *late.last("r47/hospital-norte/state");
    EXPECT_TRUE(state.retained);
    EXPECT_TRUE(late.last("r47/gateway/availability")->retained);
    const QJsonObject o = json(state.payload);
    // The schema of r47ctl status --json, field for field.
    EXPECT_EQ(o, TStatusReport(unit.live, unit.status, 1, unit.lastReply, unit.address).json());
    EXPECT_EQ(o[u"unitAddress"].toInt(), 3);
    EXPECT_EQ(o[u"state"].toInt(), 20);
    EXPECT_EQ(o[u"measurements"][u"generatorFrequency"][u"value"].toDouble(), 60.0);
    EXPECT_EQ(o[u"measurements"][u"generatorFrequency"][u"unit"].toString(), QStringLiteral("Hz"));
    EXPECT_EQ(o[u"lamps"][u"alarm"].toString(), QStringLiteral("flashing"));
    EXPECT_EQ(o[u"time"].toString(), TStatusReport::isoTime(unit.lastReply));

    // Events are not retained, so the subscriber must be subscribed before the event is published,
    // or it never sees it.
    ASSERT_TRUE(late.waitSubscribed());
    gateway.publishEvent({QDateTime::fromMSecsSinceEpoch(1773491213589), unit.slug, unit.name,
                          TGatewayEvent::TKind::silent, QStringLiteral("Rede OK")});
    ASSERT_TRUE(waitUntil([&] { return late.last("r47/hospital-norte/event").has_value(); }));
    const TReceived event = *late.last("r47/hospital-norte/event");
    EXPECT_FALSE(event.retained);
    const QJsonObject e = json(event.payload);
    EXPECT_EQ(e[u"event"].toString(), QStringLiteral("silent"));
    EXPECT_EQ(e[u"unit"].toString(), QStringLiteral("Hospital Norte"));
    EXPECT_EQ(e[u"stateText"].toString(), QStringLiteral("Rede OK"));

    // The same row told again without a new reply says nothing new; the next reply does.
    const auto statesSeen = [&late] {
        const auto all = late.received();
        return std::count_if(all.begin(), all.end(), [](const TReceived& m) { return m.topic == "r47/hospital-norte/state"; });
    };
    const auto before = statesSeen();
    // Same lastReply, so nothing is published; only the copy whose lastReply is one second later
    // yields a new state message.
    gateway.updateUnit(unit);
    TGatewayUnit next = unit;
    next.lastReply = unit.lastReply.addSecs(1);
    gateway.updateUnit(next);
    ASSERT_TRUE(waitUntil([&] { return statesSeen() == before + 1; }));
    // The extra wait gives a stray duplicate time to arrive before the count is checked again.
    QTest::qWait(100);
    EXPECT_EQ(statesSeen(), before + 1);
    EXPECT_EQ(json(late.last("r47/hospital-norte/state")->payload)[u"time"].toString(), TStatusReport::isoTime(next.lastReply));

    // A silent unit: availability offline, its last state left as it was.
    TGatewayUnit silent = unit;
    silent.up = false;
    gateway.updateUnit(silent);
    ASSERT_TRUE(late.waitFor("r47/hospital-norte/availability", "offline"));
}

TEST(MqttBroker, ABrokerAwayKeepsOnlyTheNewestStateAndGetsEverythingAgainWhenBack)
{
    TTestBroker broker;
    // The port is known before start, so the client can point at it while nothing is listening
    // yet.
    const quint16 port = broker.port;
    // Down at the start: the client keeps trying.
    TMqttClient client(settingsFor(port));
    const TGatewayLog log([](const QString&) {}, false);
    TMqttGateway gateway(client, {TGatewayTopics(), true, false, {}}, log);
    ASSERT_TRUE(client.start());
    gateway.start();
    TGatewayUnit unit = sampleUnit(QStringLiteral("Sul"), QStringLiteral("sul"));
    gateway.updateUnit(unit);
    QTest::qWait(300);
    // After 300 ms with no broker the client is still not connected; updates have only been
    // queued.
    EXPECT_FALSE(client.isConnected());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_TRUE(waitUntil([&] { return settled(client); }, 5000))
        << client.isConnected() << " " << client.queue().pending() << " " << client.inFlight();
    const std::size_t retained = client.queue().retainedCount(); // gateway, unit, discovery

    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return !client.isConnected(); }));
    // A thousand polls while the broker is away: one state waits, not a thousand.
    for (int rpm = 1000; rpm < 2000; ++rpm) {
        // Writes rpm into the live block at the index the subtraction gives; the last value
        // written is 1999.
        unit.live[32117 - 32101] = static_cast<std::uint16_t>(rpm);
        unit.lastReply = unit.lastReply.addMSecs(1000); // each poll its own reply
        gateway.updateUnit(unit);
    }
    // A thousand retained states to one topic collapse into one pending message, and the set of
    // retained topics does not grow.
    EXPECT_EQ(client.queue().pending(), 1u);
    EXPECT_EQ(client.queue().retainedCount(), retained);
    EXPECT_EQ(client.inFlight(), 0u);

    // A new broker without persistence: the gateway's retained messages are all gone with the old one.
    TTestBroker again;
    // Same port, so the client finds the new broker through its normal retries.
    again.port = port;
    ASSERT_NO_FATAL_FAILURE(again.start());
    ASSERT_TRUE(waitUntil([&] { return settled(client); }, 5000));
    TTestSubscriber late(port, "#");
    ASSERT_TRUE(late.waitFor("r47/gateway/availability", "online"));
    ASSERT_TRUE(late.waitFor("r47/sul/availability", "online"));
    ASSERT_TRUE(waitUntil([&] { return late.last("r47/sul/state").has_value(); }));
    // The state resent to the new broker carries the last rpm written.
    EXPECT_EQ(json(late.last("r47/sul/state")->payload)[u"measurements"][u"engineSpeed"][u"value"].toInt(), 1999);
    // Discovery configs are among the retained messages sent again to the new broker.
    EXPECT_TRUE(waitUntil([&] {
        return late.last("homeassistant/sensor/r47_sul/generator_voltage/config").has_value();
    }));
}

TEST(MqttBroker, AKeyIsPressedOnlyWhenAllowedAuthenticatedAndMarkedInTheRegistry)
{
    TTestBroker broker;
    ASSERT_NO_FATAL_FAILURE(broker.start());
    // Per case: whether the gateway allows keys, the broker user, the unit's keys mark, the
    // payload, whether it is sent retained, the code expected at pressKey, and text that must
    // appear in the log.
    const struct {
        const char* name;
        bool allowKeys;
        const char* user;
        bool unitKeys;
        const char* payload;
        bool retained;
        int pressed; // the code, -1: refused
        const char* said;
    } cases[] = {
        {"keys off", false, "operador", true, "START", false, -1, "--allow-keys"},
        {"not authenticated", true, "", true, "START", false, -1, "not authenticated"},
        {"unit not marked", true, "operador", false, "START", false, -1, "\"keys\": true"},
        {"unknown key", true, "operador", true, "LIGA", false, -1, "no panel key"},
        {"retained", true, "operador", true, "STOP", true, -1, "retained"},
        {"pressed by legend", true, "operador", true, "START", false, 5, "key START (5) pressed on Norte"},
        {"pressed by digit, sender named", true, "operador", true, R"({"key": "7", "by": "ana"})", false, 7,
         "for ana (broker user operador)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        // Log lines are collected so that the reason for a refusal, or the press itself, can be
        // checked.
        const TGatewayLog log([&](const QString& line) { lines << line; }, false);
        TMqttSettings s = settingsFor(broker.port, QString::fromLatin1(c.user));
        TMqttClient client(s);
        TMqttGateway gateway(client, {TGatewayTopics(), false, c.allowKeys, QString::fromLatin1(c.user)}, log);
        std::vector<std::pair<QString, int>> presses;
        // pressKey is replaced so no panel is touched; it only records the slug and the code.
        gateway.pressKey = [&](const QString& slug, std::uint8_t code) { presses.emplace_back(slug, code); };
        int answers = 0;
        // Both outcomes bump answers, so the wait below ends whether the key is pressed or
        // refused.
        QObject::connect(&gateway, &TMqttGateway::keyPressed, [&] { ++answers; });
        QObject::connect(&gateway, &TMqttGateway::keyRefused, [&] { ++answers; });
        // Subscribed to an unrelated topic; this client is used only to publish.
        TTestSubscriber sender(broker.port, "none/none");
        ASSERT_TRUE(sender.waitSubscribed());
        // A retained key message lies on the broker before the gateway
        // subscribes, as after a restart: the broker hands it over marked retained.
        if (c.retained) {
            sender.publish("r47/norte/key/set", c.payload, true);
            QTest::qWait(200);
        }
        ASSERT_TRUE(client.start());
        gateway.start();
        TGatewayUnit unit = sampleUnit(QStringLiteral("Norte"), QStringLiteral("norte"));
        unit.keys = c.unitKeys;
        gateway.updateUnit(unit);
        ASSERT_TRUE(waitUntil([&] { return settled(client); }));
        // The gateway's subscription may not be in place yet: send until it answers.
        ASSERT_TRUE(waitUntil([&] {
            // Publishes again each round until the gateway answers; a retained case is not resent,
            // because the broker hands over the stored message when the gateway subscribes.
            if (answers == 0 && !c.retained)
                sender.publish("r47/norte/key/set", c.payload);
            return waitUntil([&] { return answers > 0; }, 300);
        }, 5000));
        if (c.retained)
            sender.publish("r47/norte/key/set", "", true); // clears it for the next case
        // Fails at once when a press was expected but none came, so front() below is never read on
        // an empty vector.
        ASSERT_FALSE(presses.empty() && c.pressed >= 0);
        if (c.pressed < 0) {
            EXPECT_TRUE(presses.empty());
        } else {
            EXPECT_EQ(presses.front(), std::make_pair(QStringLiteral("norte"), c.pressed));
        }
        EXPECT_TRUE(lines.join(u'\n').contains(QString::fromUtf8(c.said))) << lines.join(u'\n').toStdString();
        // Closing and waiting for the disconnect lets the next case's client start without this
        // one.
        client.close({}, 0);
        waitUntil([&] { return !client.isConnected(); });
    }
}
