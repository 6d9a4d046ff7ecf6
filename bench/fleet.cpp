// A fleet from one process: 200 simulated controllers, each behind its own
// TCP port of one r47sim process on loopback, each watched by a controller
// session on its own whole link, polled once a second as the window polls.
// Printed: the CPU time this process spends per unit-poll (a poll step sent
// and its outcome taken) and the resident memory each unit adds (its link,
// socket, reply reassembly, session and register image).
#include "link/ControllerSession.h"
#include "link/LinkFactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

constexpr int unitCount = 200;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0 : 0;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_FleetOf200TcpUnits(benchmark::State& state)
{
    QProcess sim;
    sim.start(QStringLiteral(R47SIM_PATH), {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--tcp-count"),
                                           QString::number(unitCount)});
    std::vector<quint16> ports;
    QByteArray out;
    QElapsedTimer started;
    started.start();
    static const QRegularExpression listening(QStringLiteral("port (\\d+)"));
    while (static_cast<int>(ports.size()) < unitCount && started.elapsed() < 20000) {
        sim.waitForReadyRead(200);
        out += sim.readAllStandardOutput();
        ports.clear();
        for (const QByteArray& line : out.split('\n'))
            if (const QRegularExpressionMatch m = listening.match(QString::fromUtf8(line)); m.hasMatch() && line.endsWith(m.captured(1).toUtf8()))
                ports.push_back(static_cast<quint16>(m.captured(1).toUInt()));
    }
    if (static_cast<int>(ports.size()) < unitCount) {
        state.SkipWithError("r47sim did not listen on its ports");
        return;
    }

    for (auto _ : state) {
        const double rssBefore = residentKiB();
        std::vector<std::unique_ptr<TControllerLink>> links;
        std::vector<std::unique_ptr<TControllerSession>> sessions;
        for (quint16 port : ports) {
            TLinkDescription d;
            d.port = port;
            links.push_back(TLinkFactory::make(d));
            sessions.push_back(std::make_unique<TControllerSession>(*links.back(), 1));
            sessions.back()->listenToLink();
            links.back()->open();
        }
        QElapsedTimer wait;
        wait.start();
        const auto allOpen = [&] {
            for (const auto& l : links)
                if (!l->isOpen())
                    return false;
            return true;
        };
        while (!allOpen() && wait.elapsed() < 20000)
            spin(20);
        if (!allOpen()) {
            state.SkipWithError("not every link opened");
            return;
        }
        for (const auto& s : sessions)
            s->start();
        // A few cycles to settle (the status read, the password step), then the measured ones.
        spin(3000);
        std::uint64_t validBefore = 0;
        for (const auto& s : sessions)
            validBefore += s->validReplies();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer measured;
        measured.start();
        spin(10000);
        const double cpu = cpuSeconds() - cpuBefore;
        const double seconds = static_cast<double>(measured.elapsed()) / 1000.0;
        std::uint64_t valid = 0;
        int old = 0;
        for (const auto& s : sessions) {
            valid += s->validReplies();
            old += s->valuesOld() ? 1 : 0;
        }
        valid -= validBefore;
        const double rss = residentKiB() - rssBefore;
        state.SetIterationTime(seconds);
        state.counters["units"] = unitCount;
        state.counters["unit_polls"] = static_cast<double>(valid);
        state.counters["polls_per_s"] = static_cast<double>(valid) / seconds;
        state.counters["cpu_us_per_unit_poll"] = valid ? cpu * 1e6 / static_cast<double>(valid) : 0;
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / seconds;
        state.counters["rss_KiB_per_unit"] = rss / unitCount;
        state.counters["units_old"] = old;
        sessions.clear();
        for (const auto& l : links)
            l->close();
        spin(200);
    }
    sim.kill();
    sim.waitForFinished(5000);
}
BENCHMARK(BM_FleetOf200TcpUnits)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
