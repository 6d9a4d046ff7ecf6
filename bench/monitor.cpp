// Cost of the traffic monitor on the UI thread at a fast poll: frames
// published on the frame bus into an open monitor, described and logged as
// they come, and the table told about them in batches and repainted, as the
// batch timer does. Also the memory the log holds, which the bound keeps flat.
#include "diag/widgets/TrafficMonitor.h"
#include "link/Crc16.h"
#include "link/FrameBus.h"

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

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

void monitorOpen(benchmark::State& state)
{
    const int framesPerBatch = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> answer = reply();
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    monitor.resize(1000, 400);
    monitor.show();
    QApplication::processEvents();
    std::size_t heldAfterFirstRun = 0;
    int runs = 0;
    for (auto _ : state) {
        for (int i = 0; i < framesPerRun; ++i) {
            // Every twentieth poll goes unanswered.
            if (i % 2 == 0)
                bus.publish(TFrameKind::sent, TFraming::rtu, request);
            else if (i % 40 == 39)
                bus.publish(TFrameKind::noReply, TFraming::rtu, nullptr, 0);
            else
                bus.publish(TFrameKind::received, TFraming::rtu, answer);
            if (i % framesPerBatch == framesPerBatch - 1) {
                // What the batch timer does, and the repaint that follows it.
                monitor.flush();
                QApplication::processEvents();
            }
        }
        if (++runs == 1)
            heldAfterFirstRun = monitor.log().heldBytes();
    }
    state.SetItemsProcessed(state.iterations() * framesPerRun);
    // Frames in millions, as a rate inverted: microseconds per frame.
    state.counters["us_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * framesPerRun) / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["log_kB_after_10k"] = static_cast<double>(heldAfterFirstRun) / 1024.0;
    state.counters["log_kB_at_end"] = static_cast<double>(monitor.log().heldBytes()) / 1024.0;
    state.counters["frames_seen"] = static_cast<double>(runs) * framesPerRun;
    state.counters["rows_kept"] = static_cast<double>(monitor.log().size());
}
// 20 frames a batch: a 100 ms batch at 200 frames a second; 1000: a flood.
BENCHMARK(monitorOpen)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same frames with the monitor closed: what the bus costs nobody listening.
void monitorClosed(benchmark::State& state)
{
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    const std::vector<std::uint8_t> answer = reply();
    for (auto _ : state) {
        for (int i = 0; i < framesPerRun; ++i)
            bus.publish(i % 2 ? TFrameKind::received : TFrameKind::sent, TFraming::rtu, i % 2 ? answer : request);
    }
    state.SetItemsProcessed(state.iterations() * framesPerRun);
    state.counters["rows_kept"] = static_cast<double>(monitor.log().size());
}
BENCHMARK(monitorClosed)->Unit(benchmark::kMillisecond);
} // namespace
