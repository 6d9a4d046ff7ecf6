// The TCP link's per-poll work: CRC-16, reassembling one live reply and storing it.
#include "link/Crc16.h"
#include "link/PollCycle.h"
#include "link/PollEvents.h"
#include "link/TcpFrames.h"
#include "link/TcpReplyAssembler.h"

#include <benchmark/benchmark.h>

#include <numeric>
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

