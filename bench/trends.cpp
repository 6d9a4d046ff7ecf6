// Cost of the live trends, which fill on every poll whether the view is open
// or not: the feed's work per poll (the request parsed off the frame bus, the
// sample appended to a full buffer, the oldest dropped), the CSV of a full
// buffer, one redraw of the view over a full buffer, and what the cursor
// costs as it follows the mouse: the readout and every chart painted again,
// within a 60 Hz frame (16 ms) with the twelve voltages and the rest shown.
#include "diag/TrendFeed.h"
#include "diag/widgets/TrendView.h"
#include "link/FrameBus.h"
#include "link/LinkState.h"

#include "diag/TrendCursor.h"
#include "diag/widgets/TrendChartView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMouseEvent>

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
        QCoreApplication::sendPostedEvents();
        // Painted as the screen would: every visible chart drawn.
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(viewRedraw)->Arg(900)->Arg(3600)->Unit(benchmark::kMillisecond);

// A full buffer with every series checked (the twelve voltages in one chart)
// and, for the second case, the link dropped every 30 s: 30 runs a series.
void showEverything(TTrendView& view)
{
    for (QCheckBox* check : view.findChildren<QCheckBox*>())
        check->setChecked(true);
    view.show();
    view.refresh();
    // The window exposed and the charts laid out, as on a screen.
    QCoreApplication::processEvents();
}

void fillBroken(TTrendBuffer& buffer, bool broken)
{
    TLinkState link;
    for (std::size_t k = 0; k < buffer.maxSamples(); ++k) {
        movingValues(link, static_cast<qint64>(k));
        if (broken && k % 120 == 119)
            buffer.interrupt();
        buffer.addBlock(t0 + static_cast<qint64>(k) * 250, 32101, std::span(link.image).subspan(1, 50));
    }
}

// The cursor following the mouse: one mouse move over the volts chart, then
// the whole window painted into a picture (more than the screen repaints:
// only the readout and the charts change).
void cursorFollowsTheMouse(benchmark::State& state)
{
    TTrendBuffer buffer;
    fillBroken(buffer, state.range(0) != 0);
    TTrendView view(buffer);
    showEverything(view);
    auto* volts = view.findChild<TTrendChartView*>(QStringLiteral("TrendChart_volts"));
    const QRectF plot = volts->plotRect();
    double x = plot.left();
    for (auto _ : state) {
        x = x + 7 > plot.right() ? plot.left() : x + 7;
        const QPointF at(x, plot.center().y());
        QMouseEvent move(QEvent::MouseMove, at, volts->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(volts->viewport(), &move);
        benchmark::DoNotOptimize(view.grab());
    }
    state.counters["runs_per_series"] = static_cast<double>(view.runs(0).size());
}
BENCHMARK(cursorFollowsTheMouse)->ArgName("broken")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A redraw after new samples, everything checked: lines, axes, the state
// texts placed, every chart painted.
void redrawEverything(benchmark::State& state)
{
    TTrendBuffer buffer;
    fillBroken(buffer, state.range(0) != 0);
    TTrendView view(buffer);
    showEverything(view);
    TLinkState link;
    qint64 k = static_cast<qint64>(buffer.maxSamples());
    for (auto _ : state) {
        movingValues(link, ++k);
        buffer.addBlock(t0 + k * 250, 32101, std::span(link.image).subspan(1, 50));
        view.refresh();
        // The chart's own updates (its layout, the scene's changes) as the event loop would run them.
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(redrawEverything)->ArgName("broken")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The cursor's lookup alone: a binary search over a full buffer.
void cursorLookup(benchmark::State& state)
{
    TTrendBuffer buffer;
    fillBroken(buffer, false);
    qint64 t = t0;
    for (auto _ : state) {
        t = t > t0 + 900'000 ? t0 : t + 777;
        benchmark::DoNotOptimize(TTrendCursor::sampleAt(buffer, t, 500));
    }
}
BENCHMARK(cursorLookup);

} // namespace
