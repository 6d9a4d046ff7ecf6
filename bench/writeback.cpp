// "Ok" on the parameter page must never hold the window: the longest stall of
// the UI thread while the write-back sequence runs (clock, maintenance mark
// and the 65-word block) against the simulated controller on a pseudo-
// terminal, measured as the largest lateness of a 1 ms timer.
#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "params/page/ParameterPage.h"
#include "sim/SimController.h"
#include "sim/SimPtyServer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void BM_WriteBackSequenceLongestStall(benchmark::State& state)
{
    ErrorReport::setSink([](const QString&) {});
    TSimController controller;
    TSimPtyServer pty(controller);
    QTemporaryDir dir;
    if (!pty.open()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    TLinkOptions o;
    o.mode = TLinkMode::Serial;
    o.serialPort = pty.slavePath();
    o.connectAtStart = true;
    o.settingsPath = dir.filePath(QStringLiteral("R47Series.ini"));
    TForm1 form(o);
    form.show();
    if (!QTest::qWaitFor([&] { return form.linkState().liveBlock; }, 15000)) {
        state.SkipWithError("no live values");
        return;
    }
    auto* tab1 = form.findChild<QWidget*>(QStringLiteral("tab1"));
    auto* parametrizacao = form.findChild<QAction*>(QStringLiteral("Parametrizao1"));
    double worstMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!QTest::qWaitFor([&] { return parametrizacao->isEnabled(); }, 15000))
            return state.SkipWithError("the menu item stayed disabled");
        parametrizacao->trigger();
        if (!QTest::qWaitFor([&] { return tab1->isVisible(); }, 15000))
            return state.SkipWithError("the page did not open");
        form.parameterPage()->clockTick()->setChecked(true);
        form.parameterPage()->maintenanceTick()->setChecked(true);
        controller.clearWrites();
        state.ResumeTiming();

        QElapsedTimer since;
        double longest = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, since.nsecsElapsed() / 1e6 - 1.0);
            since.restart();
        });
        since.start();
        probe.start(1);
        form.parameterPage()->okButton()->click();
        // A plain event loop: QTest's wait sleeps between its turns and would be the stall measured.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (controller.writes().size() >= 3)
                loop.quit();
        });
        check.start(1);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        const bool sent = controller.writes().size() >= 3;
        probe.stop();
        if (!sent)
            return state.SkipWithError("the controller did not receive the three writes");
        worstMs = std::max(worstMs, longest);
    }
    state.counters["longest_stall_ms"] = worstMs;
    ErrorReport::setSink({});
}
BENCHMARK(BM_WriteBackSequenceLongestStall)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
