// The TCP link's per-poll work: CRC-16, reassembling one live reply and
// storing it; and one poll of several units sharing a serial line paced at
// its real bit rate, beside the wire's own limit.
#include "link/Crc16.h"
#include "link/PollCycle.h"
#include "link/PollEvents.h"
#include "link/SerialControllerLink.h"
#include "link/TcpFrames.h"
#include "link/TcpReplyAssembler.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"
#include "tools/pacedline/PacedRelay.h"

#include "common/LineOnThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {
std::vector<std::uint8_t> liveReply()
{
    std::vector<std::uint8_t> f{1, 3, 100};
    for (int i = 0; i < 50; ++i) {
        f.push_back(static_cast<std::uint8_t>(i));
        f.push_back(static_cast<std::uint8_t>(i * 7));
    }
    const std::uint16_t crc = CRC16(f.data(), f.size());
    f.push_back(crc & 0xFF);
    f.push_back(crc >> 8);
    return f;
}

struct NoEvents : TPollEvents {
    void startParameterDecode() override {}
    void checkCommunicationPassword() override {}
    void applyPanelVariant(std::uint16_t) override {}
};
} // namespace

static void BM_Crc16(benchmark::State& state)
{
    std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)));
    std::iota(data.begin(), data.end(), 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC16(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc16)->Arg(8)->Arg(105)->Arg(256);

static void BM_LiveReplyReassembledAndStored(benchmark::State& state)
{
    const auto reply = liveReply();
    TTcpReplyAssembler assembler;
    TLinkState link;
    link.linkOpen = true;
    NoEvents events;
    for (auto _ : state) {
        assembler.readRequested(32101, 50);
        // Two read notifications, as a gateway often delivers it.
        assembler.feed(reply.data(), 40);
        for (const auto& r : assembler.feed(reply.data() + 40, reply.size() - 40))
            TPollCycle::storeTcpBlock(link, r.firstRegister, r.words, events);
        benchmark::DoNotOptimize(link.image.data());
    }
}
BENCHMARK(BM_LiveReplyReassembledAndStored);

// A hostile gateway's worst pattern: every third byte is this server's address
// followed by a header that promises a long read reply.
static void BM_GarbageFloodPerReadBatch(benchmark::State& state)
{
    std::vector<std::uint8_t> junk(4 * 1024);
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = i % 3 == 0 ? 0x01 : i % 3 == 1 ? 0x03 : 0xFE;
    TTcpReplyAssembler assembler;
    for (auto _ : state)
        benchmark::DoNotOptimize(assembler.feed(junk.data(), junk.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * junk.size()));
}
BENCHMARK(BM_GarbageFloodPerReadBatch);

static void BM_ReadRequestFrame(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TTcpFrames::readHoldingRegisters(1, 32101, 50));
}
BENCHMARK(BM_ReadRequestFrame);


// One poll of N units on one serial line at 19200 bit/s (8N1, 10 bits a
// character), paced at the real rate: the live block (50 registers) of every
// unit, all asked at once through the link and carried one at a time, from
// the first request to the last unit's outcome.
//   wire_ms:  per unit 8 request + 105 reply characters, and 3.5 characters
//             of silence before each of the two frames
//   x_limit:  the median cycle over that; the line is idle at the start, so
//             the first request's silence is already paid and one unit may
//             come in a gap (3.5 characters) under the limit
static void BM_PacedPollOfUnits(benchmark::State& state)
{
    constexpr std::uint32_t baud = 19200;
    const int units = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> addresses(static_cast<std::size_t>(units));
    std::iota(addresses.begin(), addresses.end(), std::uint8_t{1});
    bench::TLineOnThread sim(addresses);
    TPacedRelay relay;
    if (!sim.ok() || !relay.start(sim.path(), baud)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    TModbusConnection connection;
    connection.SetPort(QString::fromStdString(relay.path()));
    connection.SetCustomBaudRate(baud);
    connection.SetParity(psNone);
    connection.Open();
    TModbusClient client;
    client.SetConnection(&connection);
    TSerialControllerLink link(&client);
    link.listenToClient();
    QEventLoop loop;
    int outstanding = 0;
    int failed = 0;
    link.onReadDone = [&](std::uint8_t, std::uint16_t, std::uint16_t, const TLinkOutcome& outcome) {
        if (!outcome.ok() || outcome.words.size() != 50)
            ++failed;
        if (--outstanding == 0)
            loop.quit();
    };
    std::vector<double> times;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the line idle at the start
        QElapsedTimer timer;
        timer.start();
        outstanding = units;
        for (int address = 1; address <= units; ++address)
            link.readHoldingRegisters(static_cast<std::uint8_t>(address), 32101, 50);
        loop.exec();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
        if (failed != 0) {
            state.SkipWithError(("a read failed after " + std::to_string(times.size() - 1) + " polls").c_str());
            break;
        }
    }
    const double characterMs = 10.0 * 1000.0 / baud;
    const double wireMs = units * (8 + 105 + 2 * 3.5) * characterMs;
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        const double median = times[times.size() / 2] * 1000;
        state.counters["median_ms"] = median;
        state.counters["per_unit_ms"] = median / units;
        state.counters["x_limit"] = median / wireMs;
    }
    state.counters["wire_ms"] = wireMs;
    state.counters["units"] = units;
}
BENCHMARK(BM_PacedPollOfUnits)->Arg(1)->Arg(8)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
