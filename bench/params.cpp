// Cost of opening the parameter page: the access check and decode of the
// parameter block alone, and with every control of the page filled, locked
// and marked as the window does when the block arrives. Also the encode of
// the page back into the 65 words that "Ok" writes.
#include "params/ParameterDecode.h"
#include "params/ParameterEncode.h"
#include "params/page/ParameterPage.h"
#include "link/TcpFrames.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <random>

namespace {

TParameterDecode::TCopy block()
{
    TParameterDecode::TCopy copy{};
    std::mt19937 random(47);
    for (int k = 0; k < 80; ++k)
        copy[k] = static_cast<std::uint16_t>(random() % 600);
    copy[4] |= 0x8000;
    copy[21] |= 0x8000;
    return copy;
}

TDecodeInput restricted()
{
    TDecodeInput in;
    in.modelCode = 4;
    in.enteredCode = 0x2222;
    in.fullCode = 0x1111;
    in.restrictedCode = 0x2222;
    return in;
}

void decodeBlock(benchmark::State& state)
{
    const TParameterDecode::TCopy original = block();
    for (auto _ : state) {
        TParameterDecode::TCopy copy = original;
        TDecodeResult r = TParameterDecode::exibir(copy, restricted());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(decodeBlock);

// Decode, fill every control, lock, mark, and close again (preto), as one
// opening and closing of the page.
void openPage(benchmark::State& state)
{
    TParameterPage page;
    page.resize(950, 690);
    page.applyVariant(true);
    page.show();
    const TParameterDecode::TCopy original = block();
    int round = 0;
    for (auto _ : state) {
        TParameterDecode::TCopy copy = original;
        copy[0] = static_cast<std::uint16_t>(200 + (++round % 100)); // a value that changes every time
        const TDecodeResult r = TParameterDecode::exibir(copy, restricted());
        page.setModelCode(4);
        page.programadas(r.schedules);
        page.lock(r.locked);
        page.setValues(r.values);
        page.red_or_black();
        QApplication::processEvents();
        page.preto();
    }
}
BENCHMARK(openPage)->Unit(benchmark::kMicrosecond);

void encodePage(benchmark::State& state)
{
    TParameterDecode::TCopy copy = block();
    TDecodeInput in = restricted();
    in.enteredCode = 0x1111;
    const TDecodeResult r = TParameterDecode::exibir(copy, in);
    for (auto _ : state) {
        TParameterEncode::enviar(copy, r.values, 4);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(encodePage);

// What "Ok" does on the UI thread before the block leaves: the page read back,
// the encode, and the function-16 frame of 65 words.
void encodePageAndFrame(benchmark::State& state)
{
    TParameterPage page;
    page.applyVariant(true);
    TParameterDecode::TCopy copy = block();
    TDecodeInput in = restricted();
    in.enteredCode = 0x1111;
    const TDecodeResult r = TParameterDecode::exibir(copy, in);
    page.setModelCode(4);
    page.setValues(r.values);
    for (auto _ : state) {
        TParameterEncode::enviar(copy, page.values(), 4);
        auto frame = TTcpFrames::writeMultipleRegisters(1, 20201, std::span(copy.data(), 65));
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(encodePageAndFrame)->Unit(benchmark::kMicrosecond);

} // namespace
