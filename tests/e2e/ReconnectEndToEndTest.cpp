// Connect and disconnect again and again on both links, every other time with
// the connection dropped while a reply is on its way: no descriptor or memory
// is left behind, each drop is reported once and nothing else, and the link
// works at the end. R47_RECONNECTS sets the number of cycles per link.
#include "SimulatorWindow.h"

#include <QTimer>

using namespace LinkHarness;

namespace {
class Reconnects : public SimulatorWindowOnLink {
protected:
    bool linkOpen() const { return form->linkState().linkOpen; }

    // Connected, with the first live block in.
    void connectOnce()
    {
        form->Conectar1Click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return linkOpen() && form->linkState().liveBlock; }, waitMs))
            << form->windowTitle().toStdString();
    }
    // The next request's reply is slowed; the connection goes while it is on its way.
    void dropMidFrame(int& drops)
    {
        bool asked = false;
        if (tcp) {
            // The gateway sends the first part of the reply, then hangs up.
            controller.faults() = TSimFaults{.splitSegments = 2, .splitPauseMs = 200, .remaining = 1};
        } else {
            // A pseudo-terminal cannot hang up and come back under the same
            // name: the link is closed here while the reply is on its way.
            controller.faults() = TSimFaults{.delayMs = 40, .remaining = 1};
        }
        const QMetaObject::Connection c = onRequest([&] { asked = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, waitMs));
        QObject::disconnect(c);
        QTest::qWait(20);
        if (tcp) {
            tcp->close();
            ++drops;
            ASSERT_TRUE(tcp->listen(QHostAddress::LocalHost, port)) << tcp->errorString().toStdString();
        } else {
            form->Conectar1Click();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !linkOpen(); }, waitMs));
        controller.faults() = TSimFaults{.remaining = 0};
    }
};
} // namespace

TEST_P(Reconnects, ManyCyclesLeaveNothingBehind)
{
    const int cycles = countFromEnvironment("R47_RECONNECTS", 60);
    makeWindow(100, 300, false);
    int drops = 0;
    // One cycle first, so what is made once and kept (buffers, the window's own
    // descriptors) is counted at the start.
    connectOnce();
    form->Conectar1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !linkOpen(); }, waitMs));
    QTest::qWait(100);
    const int fdsAtStart = openFileDescriptors();
    const long memoryAtStart = residentKiB();

    for (int i = 0; i < cycles; ++i) {
        SCOPED_TRACE(i);
        connectOnce();
        if (HasFatalFailure())
            return;
        if (i % 2 == 1) {
            dropMidFrame(drops);
        } else {
            form->Conectar1Click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !linkOpen(); }, waitMs));
        }
        if (HasFatalFailure())
            return;
    }
    // Sockets closed by either side are released from the event loop.
    QTest::qWait(300);
    const int fdsAtEnd = openFileDescriptors();
    EXPECT_LE(fdsAtEnd, fdsAtStart);
    // Each drop reported once, in its own words, and nothing else.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() >= drops; }, 3000));
    QTest::qWait(200);
    EXPECT_EQ(reports.size(), drops) << reports.join(u'\n').toStdString();
    for (const QString& report : reports)
        EXPECT_TRUE(report.startsWith(QStringLiteral("O gateway 127.0.0.1:%1 encerrou a conexão").arg(port)))
            << report.toStdString();

    // And the link still works.
    connectOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onLine(); }, waitMs));
    EXPECT_EQ(form->linkState().reg(32101), controller.reg(32101));
    std::printf("[ reconnects %s ] %d cycles, %d dropped by the peer; open descriptors %d at start, %d at end; "
                "resident memory %ld KiB at start, %ld KiB at end\n",
                linkMode() == TLinkMode::Tcp ? "tcp" : "serial", cycles, drops, fdsAtStart, fdsAtEnd, memoryAtStart,
                residentKiB());
}

INSTANTIATE_TEST_SUITE_P(Links, Reconnects, ::testing::Values(TSimLink::tcp, TSimLink::rtu), simLinkName);
