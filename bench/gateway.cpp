// The fleet gateway under load: r47ctl serve polling 200 simulated
// controllers (one r47sim process, one loopback TCP port each) once a second
// into a real mosquitto on loopback. Printed: the gateway's CPU as a share of
// one core (goal under 10%), its resident memory (goal under 150 MB), the
// time from a unit's reply to its state reaching a subscriber, median and
// 99th percentile (goal: p99 under 20 ms), and after the broker is stopped
// and started again, how long until every unit's state is on it again (goal
// under 5 s).
#include "common/BenchSupport.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int gatewayUnits = 200;

quint16 freeLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// mosquitto on a loopback port, no persistence: a restart forgets every retained message.
class TBenchBroker {
public:
    explicit TBenchBroker(const QString& folder) : config(QDir(folder).filePath(QStringLiteral("mosquitto.conf"))) {}
    ~TBenchBroker() { stop(); }
    bool start(quint16 brokerPort)
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                  "max_queued_messages 100000\nset_tcp_nodelay true\n")
                       .arg(brokerPort)
                       .toUtf8());
        file.close();
        process.start(QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")}),
                      {QStringLiteral("-c"), config});
        if (!process.waitForStarted(3000))
            return false;
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, brokerPort);
            if (probe.waitForConnected(100))
                return true;
            bench::spin(50);
        }
        return false;
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }

private:
    QString config;
    QProcess process;
};

// Takes every state published and the delay from the reply it carries
// ("time": when the unit answered) to its arrival here.
class TStateListener {
public:
    explicit TStateListener(quint16 port)
    {
        handle = mosquitto_new(nullptr, true, this);
        mosquitto_int_option(handle, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_connect_callback_set(handle, [](mosquitto* m, void*, int rc) {
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, "r47/+/state", 0);
        });
        mosquitto_message_callback_set(handle, [](mosquitto*, void* self, const mosquitto_message* m) {
            static_cast<TStateListener*>(self)->arrived(m);
        });
        mosquitto_connect(handle, "127.0.0.1", port, 30);
        mosquitto_loop_start(handle);
    }
    ~TStateListener()
    {
        mosquitto_disconnect(handle);
        mosquitto_loop_stop(handle, false);
        mosquitto_destroy(handle);
    }
    std::size_t unitsSeen()
    {
        std::lock_guard lock(mutex);
        return topics.size();
    }
    // The delays of the states taken since the last call. The JSON is read
    // here, not as the states arrive, so that reading one never holds up the
    // arrival of the next.
    std::vector<double> takeDelays()
    {
        std::vector<std::pair<qint64, QByteArray>> taken;
        {
            std::lock_guard lock(mutex);
            taken = std::exchange(arrivals, {});
        }
        std::vector<double> delays;
        for (const auto& [at, payload] : taken) {
            const QJsonObject state = QJsonDocument::fromJson(payload).object();
            const QDateTime replied = QDateTime::fromString(state.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
            if (replied.isValid())
                delays.push_back(static_cast<double>(at - replied.toMSecsSinceEpoch()));
        }
        return delays;
    }

private:
    void arrived(const mosquitto_message* m)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::lock_guard lock(mutex);
        topics.insert(m->topic);
        if (!m->retain)
            arrivals.emplace_back(now, QByteArray(static_cast<const char*>(m->payload), m->payloadlen));
    }

    mosquitto* handle = nullptr;
    std::mutex mutex;
    std::set<std::string> topics;
    std::vector<std::pair<qint64, QByteArray>> arrivals; // when each state came, and the state
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        bench::spin(20);
    }
    return true;
}

void BM_GatewayOf200Units(benchmark::State& state)
{
    mosquitto_lib_init();
    QTemporaryDir folder;
    QProcess sim;
    const std::vector<quint16> ports = bench::startSimulator(sim, QStringLiteral(R47SIM_PATH), gatewayUnits);
    if (static_cast<int>(ports.size()) < gatewayUnits) {
        state.SkipWithError("r47sim did not listen on its ports");
        return;
    }
    const quint16 brokerPort = freeLoopbackPort();
    TBenchBroker broker(folder.path());
    if (!broker.start(brokerPort)) {
        state.SkipWithError("mosquitto did not start (Debian package mosquitto)");
        return;
    }
    QStringList units;
    for (int i = 0; i < gatewayUnits; ++i)
        units << QStringLiteral(R"({"name": "Unidade %1", "link": "tcp://127.0.0.1:%2", "unit": 1, "pollIntervalMs": 1000})")
                     .arg(i + 1, 3, 10, QLatin1Char('0'))
                     .arg(ports[static_cast<std::size_t>(i)]);
    const QString fleet = folder.filePath(QStringLiteral("R47Geradores.json"));
    QFile file(fleet);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral(R"({"version": 1, "units": [%1]})").arg(units.join(u',')).toUtf8());
    file.close();

    for (auto _ : state) {
        QProcess serve;
        serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        serve.start(QStringLiteral(R47CTL_PATH), {QStringLiteral("serve"), QStringLiteral("--fleet"), fleet,
                                                  QStringLiteral("--mqtt"),
                                                  QStringLiteral("mqtt://127.0.0.1:%1").arg(brokerPort)});
        serve.setProcessChannelMode(QProcess::SeparateChannels);
        if (!serve.waitForStarted(3000)) {
            state.SkipWithError("r47ctl serve did not start");
            return;
        }
        const qint64 pid = serve.processId();
        auto listener = std::make_unique<TStateListener>(brokerPort);
        if (!waitFor([&] { return listener->unitsSeen() == gatewayUnits; }, 30000)) {
            state.SkipWithError("not every unit's state reached the broker");
            return;
        }
        bench::spin(3000); // settled: every unit polled a few times
        listener->takeDelays();
        const double cpuBefore = bench::cpuSecondsOf(pid);
        QElapsedTimer measured;
        measured.start();
        bench::spin(20000);
        const double cpu = bench::cpuSecondsOf(pid) - cpuBefore;
        const double seconds = static_cast<double>(measured.elapsed()) / 1000.0;
        const std::vector<double> delays = listener->takeDelays();
        const double rssMiB = bench::residentKiB(QString::number(pid)) / 1024.0;

        // The broker stopped and started again: every state published again.
        listener.reset();
        broker.stop();
        bench::spin(1000);
        QElapsedTimer republished;
        republished.start();
        double republishSeconds = -1;
        if (broker.start(brokerPort)) {
            listener = std::make_unique<TStateListener>(brokerPort);
            if (waitFor([&] { return listener->unitsSeen() == gatewayUnits; }, 30000))
                republishSeconds = static_cast<double>(republished.elapsed()) / 1000.0;
        }
        listener.reset();

        state.SetIterationTime(seconds);
        state.counters["units"] = gatewayUnits;
        state.counters["states_per_s"] = static_cast<double>(delays.size()) / seconds;
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / seconds;
        state.counters["rss_MiB"] = rssMiB;
        state.counters["reply_to_subscriber_p50_ms"] = percentile(delays, 0.5);
        state.counters["reply_to_subscriber_p99_ms"] = percentile(delays, 0.99);
        state.counters["republished_after_broker_restart_s"] = republishSeconds;
        serve.terminate();
        serve.waitForFinished(3000);
    }
    broker.stop();
    sim.terminate();
    sim.waitForFinished(3000);
    mosquitto_lib_cleanup();
}
BENCHMARK(BM_GatewayOf200Units)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
