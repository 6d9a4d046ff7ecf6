// Cost of the traffic monitor on the UI thread at a fast poll: frames
// published on the frame bus into an open monitor, described and logged as
// they come, and the table told about them in batches and repainted when the
// batch timer says; and the capture it keeps up with the monitor closed.
// Also the memory the log holds, which the bound keeps flat.
#include "diag/widgets/TrafficMonitor.h"
#include "link/Crc16.h"
#include "link/FrameBus.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {
std::vector<std::uint8_t> withCrc(std::vector<std::uint8_t> frame)
{
    const std::uint16_t crc = CRC16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// The live block's request (32101 × 50) and its 105-byte reply.
const std::vector<std::uint8_t> request = withCrc({0x01, 0x03, 0x7D, 0x65, 0x00, 0x32});
std::vector<std::uint8_t> reply()
{
    std::vector<std::uint8_t> r{0x01, 0x03, 100};
    for (int i = 0; i < 100; ++i)
        r.push_back(static_cast<std::uint8_t>(i * 37));
    return withCrc(r);
}

constexpr int framesPerRun = 10000;

// A frame of a poll: the request, its reply, and every twentieth poll unanswered.
void publishFrame(TFrameBus& bus, int i, const std::vector<std::uint8_t>& answer)
{
    if (i % 2 == 0)
        bus.publish(TFrameKind::sent, TFraming::rtu, request);
    else if (i % 40 == 39)
        bus.publish(TFrameKind::noReply, TFraming::rtu, nullptr, 0);
    else
        bus.publish(TFrameKind::received, TFraming::rtu, answer);
}

void report(benchmark::State& state, const TTrafficMonitor& monitor, std::size_t heldAfterFirstRun)
{
    state.SetItemsProcessed(state.iterations() * framesPerRun);
    // Frames in millions, as a rate inverted: microseconds per frame.
    state.counters["us_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * framesPerRun) / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["log_kB_after_10k"] = static_cast<double>(heldAfterFirstRun) / 1024.0;
    state.counters["log_kB_at_end"] = static_cast<double>(monitor.log().heldBytes()) / 1024.0;
    state.counters["rows_kept"] = static_cast<double>(monitor.log().size());
}

// A poll as fast as the UI thread takes it: each frame published from the
// event loop, which runs between frames as it does between two replies; the
// monitor's own batch timer decides when the table is told and repainted.
void monitorFastPoll(benchmark::State& state)
{
    const std::vector<std::uint8_t> answer = reply();
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    monitor.resize(1000, 400);
    monitor.show();
    QApplication::processEvents();
    std::size_t heldAfterFirstRun = 0;
    std::int64_t runs = 0;
    std::int64_t batches = 0;
    int shownRows = 0;
    const auto* model = monitor.findChild<QTableView*>(QStringLiteral("trafficTable"))->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++batches; });
    for (auto _ : state) {
        for (int i = 0; i < framesPerRun; ++i) {
            publishFrame(bus, i, answer);
            QApplication::processEvents();
        }
        if (++runs == 1)
            heldAfterFirstRun = monitor.log().heldBytes();
        shownRows = model->rowCount();
    }
    report(state, monitor, heldAfterFirstRun);
    state.counters["batches_per_10k"] = static_cast<double>(batches) / static_cast<double>(runs);
    state.counters["rows_shown"] = shownRows;
}
BENCHMARK(monitorFastPoll)->Unit(benchmark::kMillisecond);

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A poll in real time: a frame every 'range' milliseconds from a timer (1 ms:
// a request and its reply every 2 ms, faster than any serial line carries a
// 105-byte reply), 10,000 frames, with the event loop and the monitor's batch
// timer running as in the window. What the UI thread spent, per frame, with
// the monitor closed (the poll, the event loop and the background capture)
// and open.
void monitorTimedPoll(benchmark::State& state)
{
    const std::vector<std::uint8_t> answer = reply();
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    monitor.resize(1000, 400);
    // Closed: the same poll and event loop with nobody listening, the baseline.
    const bool open = state.range(1) != 0;
    if (open)
        monitor.show();
    QApplication::processEvents();
    std::int64_t batches = 0;
    const auto* model = monitor.findChild<QTableView*>(QStringLiteral("trafficTable"))->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++batches; });
    double cpu = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        int i = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            publishFrame(bus, i, answer);
            if (++i == framesPerRun)
                loop.quit();
        });
        const double before = threadCpuSeconds();
        poll.start(static_cast<int>(state.range(0)));
        loop.exec();
        cpu += threadCpuSeconds() - before;
    }
    const double frames = static_cast<double>(state.iterations() * framesPerRun);
    state.counters["ui_cpu_us_per_frame"] = cpu / frames * 1e6;
    state.counters["batches_per_10k"] = static_cast<double>(batches) / static_cast<double>(state.iterations());
    state.counters["log_kB_at_end"] = static_cast<double>(monitor.log().heldBytes()) / 1024.0;
}
BENCHMARK(monitorTimedPoll)->Args({1, 0})->Args({1, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

// One batch update by itself: 'range' frames appended, the table told about
// them and repainted, scrolled to its end. The batch timer does this at most
// ten times a second, whatever the rate of frames.
void monitorBatch(benchmark::State& state)
{
    const int framesPerBatch = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> answer = reply();
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    monitor.resize(1000, 400);
    monitor.show();
    for (int i = 0; i < framesPerRun; ++i)
        publishFrame(bus, i, answer);
    monitor.flush();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < framesPerBatch; ++k)
            publishFrame(bus, i++, answer);
        monitor.flush();
        QApplication::processEvents();
    }
    state.counters["rows_kept"] = static_cast<double>(monitor.log().size());
}
BENCHMARK(monitorBatch)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// What the background capture costs with the monitor closed. The window's
// trends listen to the bus from the start, so each event is built whether the
// monitor captures or not: the same poll is published on a bus with only such
// a listener, and on one with a closed monitor capturing too; the difference,
// per frame, is the capture's (each frame described and kept in the bounded
// log, the oldest dropped). Printed as capture_us_per_frame; it is to stay
// under 1 us.
void monitorClosedCapture(benchmark::State& state)
{
    const std::vector<std::uint8_t> answer = reply();
    TFrameBus alone;
    TFrameBus captured;
    const auto trends = [](const TFrameEvent& e) { benchmark::DoNotOptimize(e.bytes.data()); };
    alone.subscribe(trends);
    captured.subscribe(trends);
    TTrafficMonitor monitor(captured);
    // The UI thread's own time: a machine busy with other work does not add to it.
    double aloneTime = 0;
    double capturedTime = 0;
    for (auto _ : state) {
        const double t0 = threadCpuSeconds();
        for (int i = 0; i < framesPerRun; ++i)
            publishFrame(alone, i, answer);
        const double t1 = threadCpuSeconds();
        for (int i = 0; i < framesPerRun; ++i)
            publishFrame(captured, i, answer);
        aloneTime += t1 - t0;
        capturedTime += threadCpuSeconds() - t1;
    }
    const double frames = static_cast<double>(state.iterations() * framesPerRun);
    const auto us = [frames](double seconds) { return seconds * 1e6 / frames; };
    state.counters["bus_us_per_frame"] = us(aloneTime);
    state.counters["with_capture_us_per_frame"] = us(capturedTime);
    state.counters["capture_us_per_frame"] = us(capturedTime - aloneTime);
    state.counters["rows_kept"] = static_cast<double>(monitor.log().size());
    state.counters["log_kB"] = static_cast<double>(monitor.log().heldBytes()) / 1024.0;
}
BENCHMARK(monitorClosedCapture)->Unit(benchmark::kMillisecond);
} // namespace
