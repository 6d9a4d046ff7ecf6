// Cost of the panel display per poll: the decode of the live registers into
// page texts, and the display line redrawing a changed text or skipping an
// unchanged one.
#include "panel/DisplayDecode.h"
#include "panel/widgets/LCD.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

struct Controller {
    TDisplayDecode::RegisterImage image{};
    TDisplayDecode::StatusCopy status{};
    TDisplayFlags flags{true, true, true};

    Controller()
    {
        for (std::uint16_t r = 32101; r <= 32150; ++r)
            image[r - 32100] = static_cast<std::uint16_t>(r * 7 % 1000);
        image[32128 - 32100] = 0x0E00;
        image[32129 - 32100] = 0x2D05;
        image[32147 - 32100] = 68;
        status[1] = 2;
        status[2] = 712;
        status[3] = 400;
        status[5] = 123;
    }
};

void decodePage(benchmark::State& state)
{
    Controller controller;
    TDisplayDecode decode;
    const auto page = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) {
        // The clock moves every poll, as it does on a live controller.
        ++controller.image[32129 - 32100];
        TDisplayLines lines = decode.display(controller.image, controller.status, controller.flags, 3, page, true, u'.');
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(decodePage)->Arg(1)->Arg(7)->Arg(10)->Arg(13)->Arg(22);

void lcdChangedText(benchmark::State& state)
{
    TLCD lcd;
    lcd.setTamDOT(static_cast<int>(state.range(0)));
    const QString texts[] = {QStringLiteral("Automatico  14:05:45"), QStringLiteral("Automatico  14:05:46")};
    QImage target(lcd.size(), QImage::Format_RGB32);
    int i = 0;
    for (auto _ : state) {
        lcd.setLine1Txt(texts[i ^= 1]);
        // What the screen gets: one paint of the widget.
        lcd.render(&target);
    }
    state.counters["renders"] = static_cast<double>(lcd.renderCount());
}
BENCHMARK(lcdChangedText)->Arg(1)->Arg(2);

void lcdUnchangedText(benchmark::State& state)
{
    TLCD lcd;
    const QString text = QStringLiteral("  Rede Alimentando  ");
    lcd.setLine1Txt(text);
    const quint64 before = lcd.renderCount();
    for (auto _ : state)
        lcd.setLine1Txt(QStringLiteral("  Rede Alimentando  "));
    state.counters["extraRenders"] = static_cast<double>(lcd.renderCount() - before);
}
BENCHMARK(lcdUnchangedText);

// One poll as the window does it: decode, then write the four lines.
void onePoll(benchmark::State& state)
{
    Controller controller;
    TDisplayDecode decode;
    TLCD lcd1, lcd2, lcd5, lcd6;
    lcd1.setTamDOT(2);
    lcd2.setTamDOT(2);
    const auto page = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) {
        ++controller.image[32129 - 32100];
        const TDisplayLines lines =
            decode.display(controller.image, controller.status, controller.flags, 3, page, true, u'.');
        if (lines.blankFirst) {
            lcd1.setLine1Txt(QString(20, u' '));
            lcd2.setLine1Txt(QString(20, u' '));
        }
        if (lines.line1)
            lcd1.setLine1Txt(*lines.line1);
        if (lines.line2)
            lcd2.setLine1Txt(*lines.line2);
        lcd5.setLine1Txt(lines.maintenanceTitle);
        lcd6.setLine1Txt(lines.maintenanceLine);
    }
}
BENCHMARK(onePoll)->Arg(1)->Arg(10);

} // namespace
