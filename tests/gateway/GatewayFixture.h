#pragma once
// What the gateway's tests share: a real mosquitto on a free loopback port
// (its configuration in a temporary folder, stopped by its process id), a
// subscriber written on libmosquitto, and units with whole register blocks.
#include "cli/GatewayUnit.h"
#include "link/ControllerRegisters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <functional>
#include <mutex>
#include <vector>

namespace gateway_test {

// A program the tests need, on PATH or in the system folders a service's binaries lie in.
inline QString program(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                                     QStringLiteral("/usr/bin")});
    return path;
}

// A port nobody listens on now: the kernel picks it, and it is let go at once.
inline quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

inline bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

class TTestBroker {
public:
    TTestBroker() : port(freePort()) {}
    ~TTestBroker() { stop(); }

    // Fails the test (not skips it) when mosquitto is not installed.
    void start()
    {
        const QString binary = program(QStringLiteral("mosquitto"));
        ASSERT_FALSE(binary.isEmpty()) << "mosquitto is not installed (Debian package mosquitto): the gateway's MQTT "
                                          "tests need a real broker";
        ASSERT_TRUE(folder.isValid());
        const QString config = folder.filePath(QStringLiteral("mosquitto.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n").arg(port).toUtf8());
        file.close();
        process.setProgram(binary);
        process.setArguments({QStringLiteral("-c"), config});
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        ASSERT_TRUE(process.waitForStarted(3000)) << process.errorString().toStdString();
        ASSERT_TRUE(waitUntil([this] { return accepts(port); }, 5000))
            << "mosquitto did not listen on port " << port << ": " << process.readAll().toStdString();
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate(); // SIGTERM to this process id
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    quint16 port;

private:
    QTemporaryDir folder;
    QProcess process;
};

struct TReceived {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A plain libmosquitto subscriber on its own network thread.
class TTestSubscriber {
public:
    explicit TTestSubscriber(quint16 port, const char* filter = "#", const char* user = nullptr) : filter(filter)
    {
        mosquitto_lib_init();
        handle = mosquitto_new(nullptr, true, this);
        if (user)
            mosquitto_username_pw_set(handle, user, nullptr);
        mosquitto_connect_callback_set(handle, [](mosquitto* m, void* self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, static_cast<TTestSubscriber*>(self)->filter, 1);
        });
        mosquitto_subscribe_callback_set(handle, [](mosquitto*, void* self, int, int, const int*) {
            auto* s = static_cast<TTestSubscriber*>(self);
            std::lock_guard lock(s->mutex);
            s->subscribed = true;
        });
        mosquitto_message_callback_set(handle, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* s = static_cast<TTestSubscriber*>(self);
            std::lock_guard lock(s->mutex);
            s->messages.push_back({m->topic, std::string(static_cast<const char*>(m->payload), m->payloadlen), m->retain});
        });
        mosquitto_connect(handle, "127.0.0.1", port, 30);
        mosquitto_loop_start(handle);
    }
    ~TTestSubscriber()
    {
        mosquitto_disconnect(handle);
        mosquitto_loop_stop(handle, false);
        mosquitto_destroy(handle);
    }

    bool waitSubscribed() { return waitUntil([this] { std::lock_guard lock(mutex); return subscribed; }); }

    std::vector<TReceived> received()
    {
        std::lock_guard lock(mutex);
        return messages;
    }
    // The last message on the topic, if any came.
    std::optional<TReceived> last(const std::string& topic)
    {
        std::lock_guard lock(mutex);
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->topic == topic)
                return *it;
        return std::nullopt;
    }
    bool waitFor(const std::string& topic, const std::string& payload, int timeoutMs = 3000)
    {
        return waitUntil([&] {
            const auto m = last(topic);
            return m && m->payload == payload;
        }, timeoutMs);
    }
    void publish(const std::string& topic, const std::string& payload, bool retain = false)
    {
        mosquitto_publish(handle, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain);
    }

private:
    const char* filter;
    mosquitto* handle = nullptr;
    std::mutex mutex;
    bool subscribed = false;
    std::vector<TReceived> messages;
};

// A unit with whole blocks: generator at 229 V and 60.0 Hz, 12.5 kW, state code 20,
// the alarm lamp lit and the engine lamp steady.
inline TGatewayUnit sampleUnit(const QString& name, const QString& slug, std::uint8_t address = 1)
{
    namespace R = ControllerRegisters;
    TGatewayUnit u;
    u.name = name;
    u.slug = slug;
    u.link = QStringLiteral("tcp://127.0.0.1:5905");
    u.address = address;
    u.up = true;
    u.live.assign(R::liveCount, 0);
    u.status.assign(R::statusWithCodeCount, 0);
    const auto live = [&](std::uint16_t reg, std::uint16_t value) { u.live[reg - R::liveFirst] = value; };
    live(32104, 229);   // generator U-N
    live(32116, 600);   // 60.0 Hz
    live(32117, 1800);  // rpm
    live(32119, 450);   // 4.5 bar
    live(32120, 254);   // 25.4 V
    live(32149, 125);   // 12.5 kW
    live(32146, static_cast<std::uint16_t>(-85)); // power factor -0.85
    live(R::stateCode, 20);
    live(R::ledWord, 1u << 12 | 1u << 6); // alarm lit (it flashes), engine lamp steady
    u.status[0] = 2; // R47 Pmo
    u.lastReply = QDateTime::fromMSecsSinceEpoch(1773491213589);
    u.requests = 10;
    u.timeouts = 2;
    u.crcErrors = 1;
    u.exceptions = 3;
    return u;
}

} // namespace gateway_test

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace gateway_test {
// One GET on loopback; empty when it fails or takes longer than the limit.
inline QByteArray httpGet(const QString& url, int timeoutMs = 3000)
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    if (!waitUntil([&] { return reply->isFinished(); }, timeoutMs))
        return {};
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}
} // namespace gateway_test
