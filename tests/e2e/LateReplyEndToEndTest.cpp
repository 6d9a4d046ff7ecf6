// Replies that come after their time-out, on both links: 1.5 s and 3 s after
// the request, with a time-out of 1 s. None may pass for fresh: the title
// leaves "(On line)", the panel and the trends take none of them, the monitor
// marks each one late and the diagnostics name it.
#include "SimulatorWindow.h"

#include "app/WindowTools.h"
#include "diag/widgets/DiagnosticsStatus.h"
#include "diag/widgets/TrafficMonitor.h"

#include <QAction>

namespace {
constexpr int lateWaitMs = 30000;

struct LateReplies : SimulatorWindowOnLink {
    const TLinkDiagnostics& diagnostics() const { return form->tools()->diagnosticsStatus()->diagnostics(); }
    int lateRows() const
    {
        const TTrafficLog& log = form->tools()->trafficMonitor()->log();
        int n = 0;
        for (std::uint64_t s = log.firstSerial(); s < log.endSerial(); ++s)
            n += log.at(s).meaning().startsWith(QStringLiteral("resposta atrasada")) ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_P(LateReplies, NeverCountAsFreshAndAreMarkedLate)
{
    makeWindow(1000, 1000, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return onLine(); }, LinkHarness::waitMs)) << form->windowTitle().toStdString();
    form->findChild<QAction*>(QStringLiteral("Trafego1"))->trigger();
    int stored = 0;
    QObject::connect(form.get(), &TForm1::registersStored, [&] { ++stored; });

    for (const int delayMs : {1500, 3000}) {
        SCOPED_TRACE(delayMs);
        controller.faults().delayMs = delayMs;
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->windowTitle().endsWith(QStringLiteral("(Sem resposta)")); },
                                    lateWaitMs))
            << form->windowTitle().toStdString();
        const int storedThen = stored;
        const auto imageThen = form->linkState().image;
        const std::uint64_t lateThen = diagnostics().counters().late;
        ASSERT_TRUE(QTest::qWaitFor([&] { return diagnostics().counters().late >= lateThen + 2; }, lateWaitMs))
            << diagnostics().summary().toStdString();
        form->tools()->trafficMonitor()->flush();
        EXPECT_EQ(stored, storedThen);
        EXPECT_TRUE(form->linkState().image == imageThen);
        EXPECT_TRUE(form->valuesOld());
        form->Timer6Timer();
        EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("(Sem resposta)"))) << form->windowTitle().toStdString();
        // The late replies waited for above are in the monitor, marked late (one
        // more may be on its way between the count and the monitor's batch).
        EXPECT_GE(static_cast<std::uint64_t>(lateRows()), lateThen + 2);
        EXPECT_EQ(diagnostics().finding(), TLinkDiagnostics::TFinding::late) << diagnostics().summary().toStdString();

        // In time again: live values by themselves.
        controller.faults().delayMs = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return onLine(); }, lateWaitMs)) << form->windowTitle().toStdString();
        EXPECT_GT(stored, storedThen);
    }
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Links, LateReplies, ::testing::Values(TSimLink::tcp, TSimLink::rtu), simLinkName);
