// How soon the program talks to the controller: from starting r47remote
// --tcp (fork and exec included) to the first request reaching a simulated
// controller on loopback, and to the first live-values request, which leaves
// as soon as the status reply (and the password, when one is asked) allows.
// live_after_open_ms is the time from the link's first request (the link has
// just opened) to the live-values request reaching the controller; its reply
// is on the panel a loopback round trip later.
#include "sim/SimController.h"
#include "sim/SimTcpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

void BM_StartToFirstRequests(benchmark::State& state)
{
    std::vector<double> first, live, afterOpen;
    for (auto _ : state) {
        TSimController controller;
        TSimTcpServer server(controller);
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            state.SkipWithError("no loopback port");
            return;
        }
        QTemporaryDir config;
        QElapsedTimer clock;
        std::vector<double> arrivals;
        QObject::connect(&server, &TSimTcpServer::requestReceived,
            [&] { arrivals.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6); });
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        program.setProcessEnvironment(env);
        clock.start();
        program.start(QStringLiteral(R47REMOTE_PATH),
            {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(server.serverPort())});
        const bool answered = QTest::qWaitFor([&] { return arrivals.size() >= 2; }, 10000);
        program.kill();
        program.waitForFinished();
        if (!answered) {
            state.SkipWithError("the program sent no requests");
            return;
        }
        first.push_back(arrivals[0]);
        live.push_back(arrivals[1]);
        afterOpen.push_back(arrivals[1] - arrivals[0]);
        state.SetIterationTime(arrivals[1] / 1000);
    }
    std::sort(first.begin(), first.end());
    std::sort(live.begin(), live.end());
    std::sort(afterOpen.begin(), afterOpen.end());
    state.counters["first_request_ms"] = first[first.size() / 2];
    state.counters["first_live_request_ms"] = live[live.size() / 2];
    state.counters["live_after_open_ms"] = afterOpen[afterOpen.size() / 2];
}
BENCHMARK(BM_StartToFirstRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
