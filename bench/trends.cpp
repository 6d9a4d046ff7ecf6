// Cost of the live trends, which fill on every poll whether the view is open
// or not: the feed's work per poll (the request parsed off the frame bus, the
// sample appended to a full buffer, the oldest dropped), the CSV of a full
// buffer, and one redraw of the view over a full buffer.
#include "diag/TrendFeed.h"
#include "diag/widgets/TrendView.h"
#include "link/FrameBus.h"
#include "link/LinkState.h"

#include <benchmark/benchmark.h>

namespace {

const std::vector<std::uint8_t> liveRead{0x01, 0x03, 0x7D, 0x65, 0x00, 0x32, 0xCC, 0x6C}; // 32101 × 50
const std::vector<std::uint8_t> liveReply(105, 0x11); // its size; the feed does not read it

constexpr qint64 t0 = 1'772'355'600'000;

void movingValues(TLinkState& link, qint64 k)
{
    for (std::uint16_t r = 32101; r <= 32150; ++r)
        link.image[r - 32100] = static_cast<std::uint16_t>((r * 7 + k) % 1000);
    link.image[32147 - 32100] = static_cast<std::uint16_t>(k % 600 == 0 ? 66 : 68);
}

// `count` samples `stepMs` apart: 15 minutes of a one-second poll is 900 at
// 1000 ms, a full buffer 3600 at 250 ms.
void fill(TTrendBuffer& buffer, std::size_t count, qint64 stepMs)
{
    TLinkState link;
    for (std::size_t k = 0; k < count; ++k) {
        movingValues(link, static_cast<qint64>(k));
        buffer.addBlock(t0 + static_cast<qint64>(k) * stepMs, 32101, std::span(link.image).subspan(1, 50));
    }
}

// One poll as the window runs it: request and reply on the bus, then the store.
void feedPerPoll(benchmark::State& state)
{
    TFrameBus bus;
    TLinkState link;
    link.linkOpen = link.liveBlock = true;
    TTrendFeed feed(bus, link);
    fill(feed.buffer(), feed.buffer().maxSamples(), 250);
    qint64 k = 0;
    for (auto _ : state) {
        movingValues(link, ++k);
        bus.publish(TFrameKind::sent, TFraming::rtu, liveRead);
        bus.publish(TFrameKind::received, TFraming::rtu, liveReply);
        feed.stored();
    }
    state.counters["samples"] = static_cast<double>(feed.buffer().samples().size());
    state.counters["bytes_per_sample"] = sizeof(TTrendSample);
}
BENCHMARK(feedPerPoll);

void csvOfAFullBuffer(benchmark::State& state)
{
    TTrendBuffer buffer;
    fill(buffer, buffer.maxSamples(), 250);
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = buffer.csv(QTimeZone::utc());
        size = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["csv_chars"] = static_cast<double>(size);
}
BENCHMARK(csvOfAFullBuffer)->Unit(benchmark::kMillisecond);

// What the view spends each time it redraws and paints (at most about three
// times a second), over 15 minutes of a one-second poll (900 samples) and a
// buffer full from a fast poll (3600).
void viewRedraw(benchmark::State& state)
{
    TTrendBuffer buffer;
    const qint64 stepMs = state.range(0) > 900 ? 250 : 1000;
    fill(buffer, static_cast<std::size_t>(state.range(0)), stepMs);
    TTrendView view(buffer);
    view.show();
    TLinkState link;
    qint64 k = state.range(0);
    for (auto _ : state) {
        movingValues(link, ++k);
        buffer.addBlock(t0 + k * stepMs, 32101, std::span(link.image).subspan(1, 50));
        view.refresh();
        // Painted as the screen would: every visible chart drawn.
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(viewRedraw)->Arg(900)->Arg(3600)->Unit(benchmark::kMillisecond);

} // namespace
