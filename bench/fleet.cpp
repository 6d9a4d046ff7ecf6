// A fleet from one process: 200 simulated controllers, each behind its own
// TCP port of one r47sim process on loopback, each watched by a controller
// session on its own whole link, polled once a second as the window polls.
// Printed: the CPU time this process spends per unit-poll (a poll step sent
// and its outcome taken) and the resident memory each unit adds (its link,
// socket, reply reassembly, session and register image).
// Then the fleet's background poll of 100 units over loopback TCP (one line
// per unit, and ten units behind each of ten ports): the UI thread's CPU
// time per unit poll (its status and live reads sent, taken and decoded into
// its row; goal under 50 us) and the resident memory each unit adds (its
// share of a line, its row and its poll; goal under 100 KB).
#include "fleet/FleetPoller.h"
#include "fleet/LinePool.h"
#include "fleet/widgets/FleetOverview.h"
#include "link/ControllerSession.h"
#include "link/LinkFactory.h"

#include "common/BenchSupport.h"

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

#include <cstdio>
#include <memory>
#include <vector>

namespace {
using bench::cpuSeconds;
using bench::residentKiB;
using bench::spin;

std::vector<quint16> startSimulator(QProcess& sim, int portCount, const QStringList& extra = {})
{
    return bench::startSimulator(sim, QStringLiteral(R47SIM_PATH), portCount, extra);
}

constexpr int unitCount = 200;


double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}




void BM_FleetOf200TcpUnits(benchmark::State& state)
{
    QProcess sim;
    const std::vector<quint16> ports = startSimulator(sim, unitCount);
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

// The fleet poller: 100 units over loopback TCP, on state.range(0) lines
// (100: a port per unit; 10: ten units behind each port, polled in turn);
// with state.range(1) 1, the overview shows them on screen (offscreen), each
// reply repainting its row, as in the window.
// Each unit is polled once a second, five times its default pace, for more
// polls in the measured time.
void BM_FleetPollerOf100TcpUnits(benchmark::State& state)
{
    constexpr int units = 100;
    constexpr int pollMs = 1000;
    const int lines = static_cast<int>(state.range(0));
    const bool withOverview = state.range(1) != 0;
    const int perLine = units / lines;
    QStringList addresses;
    for (int a = 1; a <= perLine; ++a)
        addresses << QString::number(a);
    QProcess sim;
    const std::vector<quint16> ports =
        startSimulator(sim, lines, {QStringLiteral("--units"), addresses.join(u',')});
    if (static_cast<int>(ports.size()) < lines) {
        state.SkipWithError("r47sim did not listen on its ports");
        return;
    }
    for (auto _ : state) {
        const double rssBefore = residentKiB();
        std::vector<TFleetMember> members;
        for (quint16 port : ports)
            for (int a = 1; a <= perLine; ++a) {
                TLinkDescription d;
                d.port = port;
                members.push_back(TFleetMember{QStringLiteral("Unidade %1:%2").arg(port).arg(a), d,
                                               static_cast<std::uint8_t>(a), pollMs});
            }
        auto pool = std::make_unique<TLinePool>();
        auto poller = std::make_unique<TFleetPoller>(*pool);
        poller->setMembers(members);
        std::unique_ptr<TFleetOverview> overview;
        if (withOverview) {
            overview = std::make_unique<TFleetOverview>(*poller);
            poller->onUnitChanged = [&overview](std::size_t unit) { overview->unitChanged(unit); };
            overview->unitsReplaced();
            overview->show();
        }
        poller->start();
        const auto answered = [&poller] {
            std::uint64_t n = 0;
            for (std::size_t i = 0; i < poller->size(); ++i)
                n += poller->status(i).counters.answered;
            return n;
        };
        QElapsedTimer wait;
        wait.start();
        const auto allRead = [&poller] {
            for (std::size_t i = 0; i < poller->size(); ++i)
                if (!poller->status(i).hasValues)
                    return false;
            return true;
        };
        while (!allRead() && wait.elapsed() < 20000)
            spin(20);
        if (!allRead()) {
            state.SkipWithError("not every unit was read");
            return;
        }
        spin(2000);
        const std::uint64_t answeredBefore = answered();
        const double cpuBefore = threadCpuSeconds();
        QElapsedTimer measured;
        measured.start();
        spin(10000);
        const double cpu = threadCpuSeconds() - cpuBefore;
        const double seconds = static_cast<double>(measured.elapsed()) / 1000.0;
        // A poll is two reads answered: the status, then the live block.
        const double polls = static_cast<double>(answered() - answeredBefore) / 2.0;
        int silent = 0;
        for (std::size_t i = 0; i < poller->size(); ++i)
            silent += poller->status(i).silent ? 1 : 0;
        const double rss = residentKiB() - rssBefore;
        state.SetIterationTime(seconds);
        state.counters["units"] = units;
        state.counters["lines"] = lines;
        state.counters["unit_polls"] = polls;
        state.counters["polls_per_s"] = polls / seconds;
        state.counters["ui_cpu_us_per_unit_poll"] = polls > 0 ? cpu * 1e6 / polls : 0;
        state.counters["ui_cpu_percent_of_a_core"] = 100.0 * cpu / seconds;
        state.counters["rss_KiB_per_unit"] = rss / units;
        state.counters["units_silent"] = silent;
        state.counters["overview"] = withOverview ? 1 : 0;
        std::printf("fleet poller%s, %d units on %d lines: %.1f us of UI-thread CPU per unit poll (goal < 50), "
                    "%.1f KiB resident per unit (goal < 100), %.0f polls in %.1f s, %d silent\n",
                    withOverview ? " in the overview" : "", units, lines, polls > 0 ? cpu * 1e6 / polls : 0.0, rss / units,
                    polls, seconds, silent);
        poller->onUnitChanged = nullptr;
        overview.reset();
        poller.reset();
        pool.reset();
        spin(200);
    }
    sim.kill();
    sim.waitForFinished(5000);
}
BENCHMARK(BM_FleetPollerOf100TcpUnits)->Args({100, 0})->Args({10, 0})->Args({100, 1})->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
