// Desktop notifications on a private session bus of our own, with a stand-in
// for the notification daemon; and no bus at all, which must be quiet.
#include "fleet/DesktopNotifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// The notification daemon's side: every call to its object, answered as the daemon does.
class TNotificationDaemon : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Records each call and answers it with an unsigned 7 as the notification id; returning true
    // tells the connection the message was handled, so no error reply is sent.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        {
            // The lock keeps the recorded list whole while taken() copies it from the test's wait
            // loop.
            const std::lock_guard lock(mutex);
            calls.push_back(message);
        }
        connection.send(message.createReply(QVariant::fromValue(7u)));
        return true;
    }
    // Returns a copy under the lock, so the test can look at the calls while more may still
    // arrive.
    std::vector<QDBusMessage> taken()
    {
        const std::lock_guard lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::vector<QDBusMessage> calls;
};

// A fixed time for every event, so nothing here depends on the clock.
const QDateTime at(QDate(2026, 3, 14), QTime(9, 26, 53));

} // namespace

// The summary is the unit's name, a colon and the event's text; urgency is 2 for a raised alarm
// and for silence, and 1 for a cleared alarm and a return; the body is the state text unchanged.
TEST(DesktopNotifier, EachEventHasItsTitleAndUrgency)
{
    struct TCase {
        TFleetEvent::TKind kind;
        const char* summary;
        std::uint8_t urgency;
    };
    const std::vector<TCase> cases{
        {TFleetEvent::TKind::alarmRaised, "Usina 2: Em alarme", 2},
        {TFleetEvent::TKind::alarmCleared, "Usina 2: Alarme encerrado", 1},
        {TFleetEvent::TKind::wentSilent, "Usina 2: Sem resposta", 2},
        {TFleetEvent::TKind::cameBack, "Usina 2: Respondendo novamente", 1},
    };
    for (const TCase& c : cases) {
        const TFleetEvent e{at, QStringLiteral("Usina 2"), c.kind, QStringLiteral("Sobrecarga")};
        EXPECT_EQ(TDesktopNotifier::summary(e), QString::fromUtf8(c.summary));
        EXPECT_EQ(TDesktopNotifier::urgency(e), c.urgency) << c.summary;
        EXPECT_EQ(TDesktopNotifier::body(e), QStringLiteral("Sobrecarga"));
    }
}

TEST(DesktopNotifier, WithoutABusNothingIsSentAndNothingFails)
{
    const QString name = QStringLiteral("r47-no-bus");
    {
        // The bus address names a socket path that does not exist, so the connection never
        // connects: notify must return quietly and count nothing as sent.
        TDesktopNotifier notifier(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/r47-bus"), name));
        EXPECT_FALSE(notifier.available());
        notifier.notify(TFleetEvent{at, QStringLiteral("Usina"), TFleetEvent::TKind::alarmRaised, {}});
        EXPECT_EQ(notifier.sent(), 0u);
    }
    // A named connection stays registered until it is disconnected by name, after the notifier
    // that used it is gone.
    QDBusConnection::disconnectFromBus(name);
}

TEST(DesktopNotifier, NotifyReachesTheNotificationDaemon)
{
    const QString daemonProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemonProgram.isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    QProcess bus;
    // Runs a private session bus that prints its address on one line; with no fork the process
    // stays a child, so kill ends it.
    bus.start(daemonProgram, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address")});
    ASSERT_TRUE(bus.waitForStarted(5000));
    QByteArray address;
    // Reads stdout in waits of 100 ms, at most 50 times, until the address line has ended.
    for (int i = 0; i < 50 && !address.contains('\n'); ++i) {
        bus.waitForReadyRead(100);
        address += bus.readAllStandardOutput();
    }
    address = address.trimmed();
    ASSERT_FALSE(address.isEmpty()) << bus.readAllStandardError().toStdString();

    const QString serviceName = QStringLiteral("r47-notification-daemon");
    const QString clientName = QStringLiteral("r47-notifier");
    {
        TNotificationDaemon daemon;
        QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), serviceName);
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon));

        TDesktopNotifier notifier(QDBusConnection::connectToBus(QString::fromUtf8(address), clientName));
        ASSERT_TRUE(notifier.available());
        notifier.notify(TFleetEvent{at, QStringLiteral("Usina, bloco B"), TFleetEvent::TKind::alarmRaised,
                                    QStringLiteral("Alta Temperatura")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !daemon.taken().empty(); }, 5000));
        EXPECT_EQ(notifier.sent(), 1u);
        const QDBusMessage call = daemon.taken().front();
        EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.Notifications"));
        EXPECT_EQ(call.member(), QStringLiteral("Notify"));
        // Eight arguments in the notification standard's order: application name, id to replace,
        // icon, summary, body, actions, hints and expiry timeout.
        EXPECT_EQ(call.signature(), QStringLiteral("susssasa{sv}i"));
        const QList<QVariant> args = call.arguments();
        ASSERT_EQ(args.size(), 8);
        EXPECT_EQ(args[0].toString(), QStringLiteral("R47 Series Remote"));
        // An id of 0 asks for a new notification instead of replacing one.
        EXPECT_EQ(args[1].toUInt(), 0u);
        EXPECT_EQ(args[3].toString(), QStringLiteral("Usina, bloco B: Em alarme"));
        EXPECT_EQ(args[4].toString(), QStringLiteral("Alta Temperatura"));
        // The hints map arrives as a raw D-Bus argument and has to be unpacked with qdbus_cast.
        const QVariantMap hints = qdbus_cast<QVariantMap>(args[6].value<QDBusArgument>());
        EXPECT_EQ(hints.value(QStringLiteral("urgency")).toUInt(), 2u);
        // A timeout of -1 leaves the expiry to the notification server.
        EXPECT_EQ(args[7].toInt(), -1);
        service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    QDBusConnection::disconnectFromBus(clientName);
    QDBusConnection::disconnectFromBus(serviceName);
    bus.kill();
    bus.waitForFinished(5000);
}
