// The line scan of a whole serial line: 247 unit addresses asked one after
// another through a line paced at its real bit rate, with the short time-out a
// scan uses, two units answering. The goal is a scan in under 15 s.
#include "fleet/LineScanner.h"
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"
#include "tools/pacedline/PacedRelay.h"

#include "common/LineOnThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Addresses 1 to 247 at 19200 bit/s (8N1, 10 bits a character) with a 50 ms
// time-out; units 3 and 17 answer.
//   floor_s:  what the wire and the time-out cost at least through the relay:
//             the 50 ms wait per silent address, and per answering one its 8
//             request and 15 reply characters with 3.5 of silence before each.
//             The relay takes a request at once and paces it on its way, so
//             the wait runs while the request is still on the wire
//   port_s:   the same on a real port, where the wait starts once the request
//             has left: 3.5 + 8 characters more per silent address
//             (6.0 ms at 19200), 245 × 56.0 ms + 2 × 15.6 ms = 13.8 s
//   x_floor:  the median scan over floor_s
//   goal_s:   15
static void BM_PacedScanOf247Addresses(benchmark::State& state)
{
    constexpr std::uint32_t baud = 19200;
    constexpr int timeoutMs = 50;
    constexpr int addresses = 247;
    constexpr int answering = 2;
    bench::TLineOnThread sim({3, 17});
    TPacedRelay relay;
    if (!sim.ok() || !relay.start(sim.path(), baud)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    TLinkDescription line;
    line.transport = TLinkDescription::TTransport::serial;
    line.serialPort = QString::fromStdString(relay.path());
    line.baud = baud;
    TLineScanner scanner;
    scanner.setLine(line);
    scanner.setAddresses(1, addresses);
    scanner.setReplyTimeoutMs(timeoutMs);
    QEventLoop loop;
    TLineScanner::TEnd end = TLineScanner::TEnd::failed;
    QObject::connect(&scanner, &TLineScanner::finished, [&](TLineScanner::TEnd e) {
        end = e;
        loop.quit();
    });
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        scanner.start();
        loop.exec();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
        if (end != TLineScanner::TEnd::complete || scanner.found().size() != answering) {
            state.SkipWithError(("the scan found " + std::to_string(scanner.found().size()) + " units").c_str());
            break;
        }
    }
    const double characterMs = 10.0 * 1000.0 / baud;
    const double requestMs = (3.5 + 8) * characterMs;
    const double answeringMs = requestMs + (3.5 + 15) * characterMs;
    const double floorS = ((addresses - answering) * timeoutMs + answering * answeringMs) / 1000;
    const double portS = ((addresses - answering) * (requestMs + timeoutMs) + answering * answeringMs) / 1000;
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        const double median = times[times.size() / 2];
        state.counters["scan_s"] = median;
        state.counters["per_address_ms"] = median * 1000 / addresses;
        state.counters["x_floor"] = median / floorS;
    }
    state.counters["floor_s"] = floorS;
    state.counters["port_s"] = portS;
    state.counters["goal_s"] = 15;
}
BENCHMARK(BM_PacedScanOf247Addresses)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);
