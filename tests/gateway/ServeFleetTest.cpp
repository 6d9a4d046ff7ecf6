// r47ctl serve against simulated controllers: three units behind one
// simulated gateway (served in this test's process, so a unit can be
// silenced at run time), their states on a real broker checked against the
// simulator's registers, r47_up on the metrics page, a silenced unit going
// offline and coming back, and a key from the broker reaching its unit.
#include "GatewayFixture.h"

#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimTcpServer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace gateway_test;

namespace {
// Poll period written into the fleet file for every unit. Together with serveReplyTimeoutMs it
// sets how long the offline test waits for three silent polls.
constexpr int servePollMs = 300;
constexpr int serveReplyTimeoutMs = 200;
// Upper bound for each wait on the broker, on the metrics page or on a unit's registers to catch
// up.
constexpr int serveWaitMs = 8000;

// Runs a simulated line of three units on a local TCP server, a test broker, and r47ctl serve as a
// child process pointed at both. The line lives in this process, so a test can change a unit's
// faults or read its last key while serve runs.
class ServeFleet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Units 1, 2 and 3 get series numbers 701, 702 and 703.
        for (std::uint8_t address : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}})
            line.addUnit(address)->setSeriesNumber(static_cast<std::uint16_t>(700 + address));
        line.unit(2)->setMainsFailed(true);
        // Port 0 lets the system pick a free port; serverPort() reads it back for the link URL.
        ASSERT_TRUE(simServer.listen(QHostAddress::LocalHost, 0));
        simServer.clock().stop(); // the registers hold still, so a state can be compared with them
        ASSERT_NO_FATAL_FAILURE(broker.start());
        const QString fleet = folder.filePath(QStringLiteral("R47Geradores.json"));
        QFile file(fleet);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString link =
            QStringLiteral("tcp://127.0.0.1:%1?timeout=%2").arg(simServer.serverPort()).arg(serveReplyTimeoutMs);
        // Only Leste has keys enabled, so a key published for Norte must reach no unit.
        file.write(QStringLiteral(R"({"version": 1, "units": [
            {"name": "Norte", "link": "%1", "unit": 1, "pollIntervalMs": %2},
            {"name": "Sul", "link": "%1", "unit": 2, "pollIntervalMs": %2},
            {"name": "Leste", "link": "%1", "unit": 3, "pollIntervalMs": %2, "keys": true}]})")
                       .arg(link)
                       .arg(servePollMs)
                       .toUtf8());
        file.close();
        metricsPort = freePort();
        // The broker user is operador, and the metrics page listens on the free port chosen above.
        // --allow-keys together with Leste's keys flag is what the key test relies on.
        serve.start(QStringLiteral(R47CTL_PATH),
                    {QStringLiteral("serve"), QStringLiteral("--fleet"), fleet, QStringLiteral("--mqtt"),
                     QStringLiteral("mqtt://operador@127.0.0.1:%1").arg(broker.port), QStringLiteral("--allow-keys"),
                     QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:%1").arg(metricsPort)});
        ASSERT_TRUE(serve.waitForStarted(3000));
    }
    void TearDown() override
    {
        // A test that ended early leaves serve running, and killing it here stops it from
        // outliving the test.
        if (serve.state() != QProcess::NotRunning) {
            serve.kill();
            serve.waitForFinished(3000);
        }
    }

    // The unit's last state on the broker, as JSON.
    QJsonObject state(TTestSubscriber& watcher, const std::string& slug)
    {
        // Before any state has arrived this gives an empty object, whose registers then have size
        // 0 and fail showsItsUnit instead of erroring.
        const auto message = watcher.last("r47/" + slug + "/state");
        return message ? QJsonDocument::fromJson(QByteArray::fromStdString(message->payload)).object() : QJsonObject();
    }
    // The state says what the simulated unit's registers say.
    bool showsItsUnit(TTestSubscriber& watcher, const std::string& slug, std::uint8_t address)
    {
        const QJsonObject registers = state(watcher, slug).value(QStringLiteral("registers")).toObject();
        const TSimController& sim = *line.unit(address);
        // A full state carries 59 register entries. Any other count, including 0 before the first
        // state arrives, is not yet a match.
        if (registers.size() != 50 + 9)
            return false;
        // Spot-checks six registers against the simulator; a missing entry reads as -1.
        for (std::uint16_t reg : {std::uint16_t{32101}, std::uint16_t{32104}, std::uint16_t{32133},
                                  std::uint16_t{32147}, std::uint16_t{32501}, std::uint16_t{32505}})
            if (registers.value(QString::number(reg)).toInt(-1) != sim.reg(reg))
                return false;
        return true;
    }
    QByteArray metrics() { return httpGet(QStringLiteral("http://127.0.0.1:%1/metrics").arg(metricsPort), 1000); }
    // readAllStandardError drains QProcess's buffer, so stderr is accumulated in serveLog. Each
    // call therefore returns everything logged so far, not just what came since the last read.
    QString log() { return QString::fromUtf8(serveLog += serve.readAllStandardError()); }

    TSimLine line;
    TSimTcpServer simServer{line};
    TTestBroker broker;
    QTemporaryDir folder;
    quint16 metricsPort = 0;
    QProcess serve;
    QByteArray serveLog;
};
} // namespace

TEST_F(ServeFleet, EachUnitsStateReachesTheBrokerAndTheMetrics)
{
    // Subscribes to every r47 topic before waiting, so the availability and state messages are all
    // seen.
    TTestSubscriber watcher(broker.port, "r47/#");
    for (const auto& [slug, address] : {std::pair{"norte", 1}, std::pair{"sul", 2}, std::pair{"leste", 3}}) {
        SCOPED_TRACE(slug);
        ASSERT_TRUE(watcher.waitFor(std::string("r47/") + slug + "/availability", "online", serveWaitMs)) << log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return showsItsUnit(watcher, slug, static_cast<std::uint8_t>(address)); }, serveWaitMs));
    }
    // Whoever subscribes later finds every state kept on the broker.
    TTestSubscriber late(broker.port, "r47/+/state");
    // Waits until three states have arrived. The loop below then checks that each unit has one and
    // that it was retained.
    ASSERT_TRUE(waitUntil([&] { return late.received().size() >= 3; }, serveWaitMs));
    for (const auto& [slug, address] : {std::pair{"norte", 1}, std::pair{"sul", 2}, std::pair{"leste", 3}}) {
        const auto kept = late.last(std::string("r47/") + slug + "/state");
        ASSERT_TRUE(kept) << slug;
        EXPECT_TRUE(kept->retained) << slug;
        EXPECT_TRUE(showsItsUnit(late, slug, static_cast<std::uint8_t>(address))) << slug;
    }
    const QByteArray page = metrics();
    // Each unit needs an r47_up series whose unit label comes first and is followed at once by an
    // address label.
    for (const char* unit : {"Norte", "Sul", "Leste"})
        EXPECT_TRUE(page.contains(QByteArray("r47_up{unit=\"") + unit + "\"") &&
                    page.contains(QByteArray("r47_up{unit=\"") + unit + "\",address=\"")) << unit;
    // Exactly one r47_up series per unit.
    EXPECT_EQ(page.count("r47_up{"), 3) << page.toStdString();
    // No r47_up sample with value 0 may be followed by another r47_up line.
    EXPECT_FALSE(page.contains("} 0\nr47_up")) << page.toStdString();
}

TEST_F(ServeFleet, ASilencedUnitGoesOfflineWhileTheOthersStayAndComesBack)
{
    TTestSubscriber watcher(broker.port, "r47/#");
    ASSERT_TRUE(watcher.waitFor("r47/sul/availability", "online", serveWaitMs)) << log().toStdString();
    // From here unit 2 ignores requests, while units 1 and 3 on the same line still answer.
    line.unit(2)->faults().noReply = true;
    // Three polls without a reply, each ending in its time-out and the quiet
    // after it in which a late reply would still be told apart.
    ASSERT_TRUE(watcher.waitFor("r47/sul/availability", "offline", 3 * (servePollMs + 4 * serveReplyTimeoutMs) + 2000))
        << log().toStdString();
    EXPECT_EQ(watcher.last("r47/norte/availability")->payload, "online");
    EXPECT_EQ(watcher.last("r47/leste/availability")->payload, "online");
    // Unit 2's event topic must also report it, with "silent" in the text.
    ASSERT_TRUE(waitUntil([&] { return watcher.last("r47/sul/event").has_value(); }, serveWaitMs));
    EXPECT_NE(watcher.last("r47/sul/event")->payload.find("silent"), std::string::npos);
    // Once the unit answers again, serve has to bring its availability back to online.
    line.unit(2)->faults().noReply = false;
    ASSERT_TRUE(watcher.waitFor("r47/sul/availability", "online", serveWaitMs)) << log().toStdString();
}

TEST_F(ServeFleet, AKeyFromTheBrokerReachesItsUnitOnly)
{
    // This subscriber logs in as tecnico and publishes the key requests itself.
    TTestSubscriber watcher(broker.port, "r47/#", "tecnico");
    ASSERT_TRUE(watcher.waitFor("r47/leste/availability", "online", serveWaitMs)) << log().toStdString();
    ASSERT_TRUE(watcher.waitSubscribed());
    watcher.publish("r47/norte/key/set", "2"); // Norte's keys are not the broker's
    watcher.publish("r47/leste/key/set", "2");
    // Only unit 3 records key 2. Units 1 and 2 keep -1, which here means no key was ever written
    // to them.
    ASSERT_TRUE(waitUntil([&] { return line.unit(3)->lastKeyCode() == 2; }, serveWaitMs)) << log().toStdString();
    EXPECT_EQ(line.unit(1)->lastKeyCode(), -1);
    EXPECT_EQ(line.unit(2)->lastKeyCode(), -1);
    // serve's stderr must also report the key as written.
    ASSERT_TRUE(waitUntil([&] { return log().contains(QStringLiteral("key 2 written")); }, serveWaitMs)) << log().toStdString();
}
