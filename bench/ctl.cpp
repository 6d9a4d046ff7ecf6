// How long "r47ctl status" takes against a simulated controller on loopback:
// the whole run from fork to exit (start-up, connection, the password step's
// status read, the live read, the decode and the printout), and the round
// trip of one read through the session the commands use.
#include "cli/CtlSession.h"
#include "link/ControllerRegisters.h"
#include "sim/SimController.h"
#include "sim/SimTcpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

void BM_StatusStartToExit(benchmark::State& state)
{
    TSimController controller;
    TSimTcpServer server(controller);
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no loopback port");
        return;
    }
    std::vector<double> runs;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess program;
        // Woken by the program's end itself, so the figure holds no polling delay of ours.
        QEventLoop loop;
        QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        program.start(QStringLiteral(R47CTL_PATH),
                      {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(server.serverPort()),
                       QStringLiteral("status")});
        loop.exec();
        const bool finished = program.state() == QProcess::NotRunning;
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (!finished || program.exitCode() != 0) {
            state.SkipWithError("r47ctl status failed");
            return;
        }
        runs.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    std::sort(runs.begin(), runs.end());
    state.counters["median_ms"] = runs[runs.size() / 2];
    state.counters["worst_ms"] = runs.back();
}
BENCHMARK(BM_StatusStartToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_SessionReadRoundTrip(benchmark::State& state)
{
    TSimController controller;
    TSimTcpServer server(controller);
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no loopback port");
        return;
    }
    TCtlOptions options;
    options.link = TCtlOptions::TLinkKind::tcp;
    options.host = QStringLiteral("127.0.0.1");
    options.tcpPort = server.serverPort();
    TCtlSession session(options);
    session.open();
    for (auto _ : state)
        benchmark::DoNotOptimize(session.read(ControllerRegisters::liveFirst, ControllerRegisters::liveCount));
}
BENCHMARK(BM_SessionReadRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
