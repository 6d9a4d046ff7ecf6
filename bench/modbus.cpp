// Speed of the Modbus serial master: checksums, codecs, a round trip on a
// pseudo-terminal against the simulated controller, the same round trip on a
// line paced at its real bit rate beside the wire's own limit (and beside an
// independent Modbus implementation when it is installed), and the cost of idling.
#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "modbus/ModbusFrame.h"
#include "sim/SimController.h"
#include "sim/SimPtyServer.h"
#include "tools/pacedline/PacedRelay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#ifdef R47_HAVE_LIBMODBUS
#include <modbus.h>
#endif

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
// the simulated controller. A pseudo-terminal passes bytes at once, so this is
// the master's own cost plus the controller's turnaround (1.75 ms); the silent
// interval, shown beside the median, is paid only in strict mode.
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

// The simulated controller on a thread of its own, so that a peer that blocks
// (the reference implementation) does not stop it from answering.
class TSimOnThread {
public:
    TSimOnThread()
    {
        server_ = std::make_unique<TSimPtyServer>(controller_);
        ok_ = server_->open(false);
        server_->clock().stop(); // a still model: every reply is the same length
        server_->moveToThread(&thread_);
        thread_.start();
    }
    ~TSimOnThread()
    {
        QMetaObject::invokeMethod(server_.get(), [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool ok() const { return ok_; }
    std::string path() const { return server_->slavePath().toStdString(); }
    // The controller's turnaround at the line's settings, read once the relay has set them.
    double turnaroundMs() const { return static_cast<double>(server_->requestSilence().count()) / 1000.0; }

private:
    TSimController controller_;
    std::unique_ptr<TSimPtyServer> server_;
    QThread thread_;
    bool ok_ = false;
};

enum TPeer { thisMaster, thisMasterStrict, referenceLibrary };

// One read of the 50-register live block through a line paced at the real bit
// rate (8N1: 10 bits a character), request to reply event. The line is idle at
// the start of each read, as for the window's one poll a second; the burst
// variant below also pays the silence the master keeps between requests.
//   wire_ms:       8 request + 105 reply characters on the wire
//   turnaround_ms: the simulated controller's silence before it answers
//   limit_ms:      the sum, the best any master can do
void pacedRoundTrip(benchmark::State& state, bool burst)
{
    const auto baud = static_cast<std::uint32_t>(state.range(0));
    const auto peer = static_cast<TPeer>(state.range(1));
    TSimOnThread sim;
    TPacedRelay relay;
    if (!sim.ok() || !relay.start(sim.path(), baud)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const double characterMs = 10.0 * 1000.0 / baud;
    std::vector<double> times;
    auto record = [&](double seconds) {
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    };
    auto idle = [&] {
        if (!burst)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    if (peer == referenceLibrary) {
#ifdef R47_HAVE_LIBMODBUS
        modbus_t* ctx = modbus_new_rtu(relay.path().c_str(), static_cast<int>(baud), 'N', 8, 1);
        if (!ctx || modbus_connect(ctx) != 0) {
            state.SkipWithError("the reference library could not open the line");
            if (ctx)
                modbus_free(ctx);
            return;
        }
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 1, 0);
        std::uint16_t values[50];
        for (auto _ : state) {
            idle();
            const auto start = std::chrono::steady_clock::now();
            const int got = modbus_read_registers(ctx, 32101, 50, values);
            record(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (got != 50) {
                state.SkipWithError((std::string("read failed: ") + modbus_strerror(errno) + " after "
                    + std::to_string(times.size() - 1) + " reads").c_str());
                break;
            }
        }
        modbus_close(ctx);
        modbus_free(ctx);
#else
        state.SkipWithError("the reference library is not installed");
        return;
#endif
    } else {
        TModbusConnection connection;
        connection.SetPort(QString::fromStdString(relay.path()));
        connection.SetCustomBaudRate(baud);
        connection.SetParity(psNone);
        connection.SetStrictFrameEnd(peer == thisMasterStrict);
        connection.Open();
        TModbusClient client;
        client.SetConnection(&connection);
        QEventLoop loop;
        TReplyStatus status = rsTimeout;
        client.OnHoldingRegistersRead = [&](TModbusClient*, const TTransactionInfo& info, auto&&...) {
            status = info.ReplyStatus;
            loop.quit();
        };
        for (auto _ : state) {
            idle();
            QElapsedTimer timer;
            timer.start();
            client.ReadHoldingRegisters(32101, 50);
            loop.exec();
            record(static_cast<double>(timer.nsecsElapsed()) / 1e9);
            if (status != rsSuccess) {
                state.SkipWithError(("read failed, reply status " + std::to_string(status) + " after "
                    + std::to_string(times.size() - 1) + " reads").c_str());
                break;
            }
        }
    }
    std::sort(times.begin(), times.end());
    const double wireMs = 113 * characterMs;
    const double turnaroundMs = sim.turnaroundMs();
    if (!times.empty()) {
        const double median = times[times.size() / 2] * 1000;
        state.counters["median_ms"] = median;
        state.counters["x_limit"] = median / (wireMs + turnaroundMs);
    }
    state.counters["wire_ms"] = wireMs;
    state.counters["turnaround_ms"] = turnaroundMs;
    state.counters["limit_ms"] = wireMs + turnaroundMs;
    state.SetLabel(peer == thisMaster ? "this master"
            : peer == thisMasterStrict ? "this master, strict (silence only)"
                                       : "reference library");
}

void BM_PacedRoundTrip50Registers(benchmark::State& state)
{
    pacedRoundTrip(state, false);
}
void BM_PacedBurst50Registers(benchmark::State& state)
{
    pacedRoundTrip(state, true);
}
void pacedArguments(benchmark::internal::Benchmark* b)
{
    for (long baud : {9600, 19200, 115200})
        for (long peer : {thisMaster, thisMasterStrict, referenceLibrary})
            b->Args({baud, peer});
}
BENCHMARK(BM_PacedRoundTrip50Registers)->Apply(pacedArguments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PacedBurst50Registers)->Apply(pacedArguments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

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
