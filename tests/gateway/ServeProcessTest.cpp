/*
 * Runs r47ctl serve as a child process against a test broker and two units on a TCP link that the
 * tests expect to stay silent, then drives it with POSIX signals. SIGTERM has to end it within two
 * seconds with exit code 0 and a retained gateway offline. After SIGKILL, offline has to come from
 * the broker instead. SIGHUP rereads the fleet file: it drops units that left, adds new ones and
 * keeps the old set when the file is damaged. Results are read from the broker, the metrics page
 * and serve's stderr.
 */
#include "GatewayFixture.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace gateway_test;

namespace {
// Writes a fleet file giving the names unit addresses 1, 2, … in order, all on one TCP link.
// Truncate lets a test rewrite the file in place before a reload.
void writeFleet(const QString& path, const QStringList& names)
{
    QStringList units;
    for (int i = 0; i < names.size(); ++i)
        units << QStringLiteral(R"({"name": "%1", "link": "tcp://127.0.0.1:5905", "unit": %2})").arg(names[i]).arg(i + 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral(R"({"version": 1, "units": [%1]})").arg(units.join(u',')).toUtf8());
}

// r47ctl serve on its own broker and a free metrics port, stopped by its process id.
class ServeProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(broker.start());
        fleet = folder.filePath(QStringLiteral("R47Geradores.json"));
        ASSERT_NO_FATAL_FAILURE(writeFleet(fleet, {QStringLiteral("Norte"), QStringLiteral("Sul")}));
        metricsPort = freePort();
        // Keeps stderr apart from stdout so the tests search serve's log alone.
        serve.setProcessChannelMode(QProcess::SeparateChannels);
        serve.start(QStringLiteral(R47CTL_PATH),
                    {QStringLiteral("serve"), QStringLiteral("--fleet"), fleet, QStringLiteral("--mqtt"),
                     QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port), QStringLiteral("--metrics"),
                     QStringLiteral("127.0.0.1:%1").arg(metricsPort)});
        ASSERT_TRUE(serve.waitForStarted(3000));
    }
    void TearDown() override
    {
        if (serve.state() != QProcess::NotRunning) {
            serve.kill();
            serve.waitForFinished(3000);
        }
    }
    // Sends the signal straight to the child's process id, since QProcess offers no call for
    // SIGHUP.
    void signal(int number) { ::kill(static_cast<pid_t>(serve.processId()), number); }
    QByteArray metrics() { return httpGet(QStringLiteral("http://127.0.0.1:%1/metrics").arg(metricsPort), 1000); }

    TTestBroker broker;
    QTemporaryDir folder;
    QString fleet;
    quint16 metricsPort = 0;
    QProcess serve;
};
} // namespace

TEST_F(ServeProcess, SigtermSaysOfflineRetainedAndEndsWithZero)
{
    TTestSubscriber watcher(broker.port, "r47/#");
    // The gateway's own availability coming online shows serve has connected to the broker.
    ASSERT_TRUE(watcher.waitFor("r47/gateway/availability", "online", 5000));
    // Not polled yet: the units are not answering.
    ASSERT_TRUE(watcher.waitFor("r47/norte/availability", "offline"));
    ASSERT_TRUE(watcher.waitFor("r47/sul/availability", "offline"));
    signal(SIGTERM);
    // The service's stop must end well inside systemd's patience; two seconds is the promise.
    ASSERT_TRUE(serve.waitForFinished(2000)) << serve.readAllStandardError().toStdString();
    // A normal exit with code 0 means the signal was handled and did not end the process by
    // default action.
    EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serve.exitCode(), 0);
    const QString log = QString::fromUtf8(serve.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("SIGTERM: stopping"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("did not confirm"))) << log.toStdString();
    // This subscriber joins after serve has exited, so the offline it sees can only be the
    // retained message kept on the broker.
    TTestSubscriber late(broker.port, "r47/gateway/availability");
    ASSERT_TRUE(late.waitFor("r47/gateway/availability", "offline"));
    EXPECT_TRUE(late.last("r47/gateway/availability")->retained);
}

TEST_F(ServeProcess, AGatewayThatDiesLeavesItsWill)
{
    TTestSubscriber watcher(broker.port, "r47/gateway/availability");
    ASSERT_TRUE(watcher.waitFor("r47/gateway/availability", "online", 5000));
    // SIGKILL gives serve no chance to publish anything. The offline that follows has to come from
    // the will it registered with the broker.
    signal(SIGKILL);
    ASSERT_TRUE(serve.waitForFinished(2000));
    ASSERT_TRUE(watcher.waitFor("r47/gateway/availability", "offline", 5000));
    TTestSubscriber late(broker.port, "r47/gateway/availability");
    ASSERT_TRUE(late.waitFor("r47/gateway/availability", "offline"));
    EXPECT_TRUE(late.last("r47/gateway/availability")->retained);
}

TEST_F(ServeProcess, SighupReloadsTheRegistryWithoutDroppingTheOthers)
{
    TTestSubscriber watcher(broker.port, "r47/#");
    ASSERT_TRUE(watcher.waitFor("r47/sul/availability", "offline", 5000));
    // Norte must be on the metrics page before the reload so that its removal can be observed.
    ASSERT_TRUE(waitUntil([&] { return metrics().contains("unit=\"Norte\""); }, 5000));
    // The new registry drops Norte, keeps Sul and adds Leste. Sul is now first in the list, so
    // writeFleet gives it unit address 1.
    ASSERT_NO_FATAL_FAILURE(writeFleet(fleet, {QStringLiteral("Sul"), QStringLiteral("Leste")}));
    signal(SIGHUP);
    ASSERT_TRUE(waitUntil([&] {
        const QByteArray page = metrics();
        return page.contains("unit=\"Leste\"") && !page.contains("unit=\"Norte\"");
    }, 5000)) << serve.readAllStandardError().toStdString();
    // Sul survives the reload and now carries address 1, its new place in the file.
    EXPECT_TRUE(metrics().contains("r47_up{unit=\"Sul\",address=\"1\""));
    // The unit gone is cleared from the broker: an empty retained availability.
    ASSERT_TRUE(watcher.waitFor("r47/norte/availability", ""));
    // Leste sits on the same silent link as the others, so it comes up offline.
    ASSERT_TRUE(watcher.waitFor("r47/leste/availability", "offline"));
    // A damaged registry changes nothing.
    QFile damaged(fleet);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{ not json");
    damaged.close();
    signal(SIGHUP);
    // readAllStandardError drains the buffer, so each poll searches only the newly read chunk for
    // the message.
    ASSERT_TRUE(waitUntil([&] { return serve.readAllStandardError().contains("registry not reloaded"); }, 3000));
    // Both units from the last good registry are still listed, and serve keeps running.
    const QByteArray page = metrics();
    EXPECT_TRUE(page.contains("unit=\"Leste\"") && page.contains("unit=\"Sul\""));
    EXPECT_EQ(serve.state(), QProcess::Running);
}
