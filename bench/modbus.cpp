// Speed of the Modbus serial master: checksums, codecs, a round trip on a
// pseudo-terminal against the simulated controller, and the cost of idling.
#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "modbus/ModbusFrame.h"
#include "sim/SimController.h"
#include "sim/SimPtyServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <vector>

namespace {

std::vector<std::uint8_t> noise(std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t x = 47;
    for (auto& b : bytes) {
        x = x * 1103515245 + 12345;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

void BM_Crc16(benchmark::State& state)
{
    const auto bytes = noise(256);
    for (auto _ : state)
        benchmark::DoNotOptimize(ModbusFrame::crc16(bytes.data(), bytes.size()));
    state.SetBytesProcessed(state.iterations() * 256);
}
BENCHMARK(BM_Crc16);

void BM_Lrc(benchmark::State& state)
{
    const auto bytes = noise(255);
    for (auto _ : state)
        benchmark::DoNotOptimize(ModbusFrame::lrc(bytes.data(), bytes.size()));
    state.SetBytesProcessed(state.iterations() * 255);
}
BENCHMARK(BM_Lrc);

// Encode and decode of the reply to a read of 125 registers, the largest there is.
void BM_Codec125Registers(benchmark::State& state)
{
    const auto mode = static_cast<TTransmissionMode>(state.range(0));
    TModbusBuffer reply(frameCapacity(mode));
    reply.writeByte(1);
    reply.writeByte(3);
    reply.writeByte(250);
    for (std::uint8_t b : noise(250))
        reply.writeByte(b);
    ModbusFrame::appendChecksum(reply, mode);
    std::vector<std::uint8_t> wire(static_cast<std::size_t>(wireBufferLength(mode)));
    TModbusBuffer decoded(frameCapacity(mode));
    for (auto _ : state) {
        const std::size_t length = ModbusFrame::encode(reply, mode, wire.data(), wire.size());
        benchmark::DoNotOptimize(ModbusFrame::decode(wire.data(), length, mode, cmClient, decoded));
    }
    state.SetLabel(mode == tmRTU ? "RTU" : "ASCII");
}
BENCHMARK(BM_Codec125Registers)->Arg(tmRTU)->Arg(tmASCII);

// One read of 50 registers, request to event, on a pseudo-terminal against
// the simulated controller. The reply's end is found by the silent interval,
// so it dominates; it is shown beside the median.
void BM_RoundTrip50Registers(benchmark::State& state)
{
    TSimController controller;
    TSimPtyServer server(controller);
    if (!server.open(false)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    TModbusConnection connection;
    connection.SetPort(server.slavePath());
    connection.SetBaudRate(br115200);
    connection.Open();
    TModbusClient client;
    client.SetConnection(&connection);
    QEventLoop loop;
    TReplyStatus status = rsTimeout;
    client.OnHoldingRegistersRead = [&](TModbusClient*, const TTransactionInfo& info, auto&&...) {
        status = info.ReplyStatus;
        loop.quit();
    };
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        client.ReadHoldingRegisters(32101, 50);
        loop.exec();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
        if (status != rsSuccess) {
            state.SkipWithError("read failed");
            break;
        }
    }
    std::sort(times.begin(), times.end());
    if (!times.empty())
        state.counters["median_ms"] = times[times.size() / 2] * 1000;
    state.counters["silent_interval_ms"] = connection.silentIntervalTime();
}
BENCHMARK(BM_RoundTrip50Registers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Processor time an open, idle connection uses per second of wall time.
void BM_IdleConnection(benchmark::State& state)
{
    TSimController controller;
    TSimPtyServer server(controller);
    server.open(false);
    server.clock().stop();
    TModbusConnection connection;
    connection.SetPort(server.slavePath());
    connection.Open();
    for (auto _ : state) {
        timespec before{}, after{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
        state.counters["cpu_ms_per_s"] =
            static_cast<double>(after.tv_sec - before.tv_sec) * 1e3 + static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e6;
    }
}
BENCHMARK(BM_IdleConnection)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
