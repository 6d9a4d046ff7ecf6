// A link that fails is seen by the user: a controller that stops answering
// (on either link), a peer that never answers validly, a gateway that closes
// the connection.
#include "SimulatorWindow.h"

#include "config/LinkOptions.h"
#include "panel/widgets/FrontPanel.h"
#include "sim/SimPtyServer.h"

#include <QGraphicsOpacityEffect>
#include <QStatusBar>

namespace {
// The panel's look: dimmed (with its opacity) or plain.
double panelOpacity(const TForm1& form)
{
    // Looks up the panel widget "r47" and reads its opacity effect; with no effect, or an effect
    // of another kind, the panel counts as plain at 1.0.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(form.findChild<QWidget*>(QStringLiteral("r47"))->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Shared fixture for the TCP tests. It adds a status-bar reader and the silence-and-recovery
// scenario, so the TCP case and any later case check the same steps.
struct LinkFailureEndToEnd : SimulatorWindow {
    QString status() const { return form->findChild<QStatusBar*>(QStringLiteral("StatusBar1"))->currentMessage(); }

    // Silence, then the controller back: old values marked, then live again by themselves.
    void silenceAndComeBack()
    {
        // Kept only to print in the failure message below, so a blank LCD line can be told apart
        // from one that was blank before the silence.
        const QString liveLine = lcd("LCD1")->line1Txt();
        // Snapshot of register 32101 while live. It is compared after the silence to show the held
        // image is kept rather than cleared.
        const std::uint16_t heldWord = form->linkState().reg(32101);
        // From here the simulated controller drops every request. The window must notice this
        // within waitMs with no help from the test.
        controller.faults().noReply = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(Sem resposta)"); }, waitMs))
            << form->windowTitle().toStdString();
        EXPECT_TRUE(form->valuesOld());
        EXPECT_LT(panelOpacity(*form), 1.0);
        // Only the prefix is checked; the rest of the message follows "valores de " and is not
        // compared.
        EXPECT_TRUE(status().startsWith(QStringLiteral("Sem resposta do controlador; valores de "))) << status().toStdString();
        // The last values stay readable, and the link stays open.
        EXPECT_TRUE(form->linkState().linkOpen);
        EXPECT_EQ(form->linkState().reg(32101), heldWord);
        EXPECT_FALSE(lcd("LCD1")->line1Txt().trimmed().isEmpty()) << liveLine.toStdString();

        // Clearing the fault is the only action taken. The wait requires both the "(On line)"
        // title and valuesOld false, so a title that returns while values are still marked old
        // does not pass.
        controller.faults().noReply = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(On line)") && !form->valuesOld(); }, waitMs))
            << form->windowTitle().toStdString();
        EXPECT_EQ(panelOpacity(*form), 1.0);
        EXPECT_TRUE(status().isEmpty()) << status().toStdString();
        // A silence and its recovery must raise no report; they are shown only through the title,
        // panel and status bar.
        EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    }
};
} // namespace

TEST_F(LinkFailureEndToEnd, SilentControllerOnTcpIsNoticedAndPickedUpAgain)
{
    startOnLine();
    EXPECT_FALSE(form->valuesOld());
    silenceAndComeBack();
}

// Each case connects to a controller that is faulty from the first poll. The window must settle on
// a named state with the link still open and polling status, not stay in a connecting state.
TEST_F(LinkFailureEndToEnd, PeerThatNeverAnswersValidlyIsNotLeftConnecting)
{
    struct Case {
        const char* name;
        void (*fault)(TSimFaults&);
        const char* title;
        const char* status;
    };
    const char* const none = "Sem resposta válida do controlador desde a conexão.";
    const Case cases[] = {
        {"silence", [](TSimFaults& f) { f.noReply = true; }, "(Sem resposta)", none},
        // It answers, with an exception: it refuses rather than stays silent.
        {"only exception replies", [](TSimFaults& f) { f.exceptionCode = 4; }, "(Leitura recusada)",
         "O controlador recusa a leitura (exceção 04) desde a conexão."},
        {"replies from another unit", [](TSimFaults& f) { f.wrongAddress = true; }, "(Sem resposta)", none},
        {"replies with a bad check", [](TSimFaults& f) { f.badCrc = true; }, "(Sem resposta)", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are reset before each case so one case's fault, such as badCrc, does not carry
        // into the next.
        controller.faults() = TSimFaults{};
        c.fault(controller.faults());
        start(port);
        ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith(c.title); }, waitMs))
            << form->windowTitle().toStdString();
        EXPECT_TRUE(form->linkState().linkOpen);
        EXPECT_EQ(form->linkState().pollState, TPollState::status);
        EXPECT_EQ(status(), QString::fromUtf8(c.status));
        // The window is destroyed before the next case, so the next start() opens a fresh
        // connection.
        form.reset();
    }
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

TEST_F(LinkFailureEndToEnd, GatewayClosingTheConnectionIsReportedOnce)
{
    startOnLine();
    // Closes the simulated gateway's side of an established connection.
    tcp->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, waitMs));
    // Gives a second report time to arrive before the count is checked, so duplicate reporting is
    // caught.
    QTest::qWait(1500); // nothing further comes
    ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
    // The reason in the window's language, not the socket's.
    EXPECT_EQ(reports[0], QStringLiteral("O gateway 127.0.0.1:%1 encerrou a conexão (conexão encerrada ou reiniciada "
                                         "pelo outro lado).")
                              .arg(port));
    // Off line, with the panel in its off-line look rather than an empty window.
    EXPECT_FALSE(form->linkState().linkOpen);
    // The link is already closed above; the title may lag, so it gets its own shorter wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(Off line)"); }, 3000));
    EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("r47"))->isVisible());
    EXPECT_EQ(lcd("LCD1")->line1Txt(), TFrontPanel::idleLine1);
    EXPECT_EQ(lcd("LCD2")->line1Txt(), TFrontPanel::idleLine2);
    EXPECT_EQ(panelOpacity(*form), 1.0);
}

namespace {
// Same window fixture with the simulated controller served in RTU over the pseudo-terminal opened
// by the fixture.
struct SerialLinkFailureEndToEnd : SimulatorWindow {
    TSimLink simLink() const override { return TSimLink::rtu; }
};
} // namespace

TEST_F(SerialLinkFailureEndToEnd, SilentControllerIsNoticedAndPickedUpAgain)
{
    start(pty->slavePath(), true);
    // Also waits for the live block, so the silence starts only after real values have been read
    // over the serial link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(On line)") && form->linkState().liveBlock; }, waitMs));

    controller.faults().noReply = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(Sem resposta)"); }, waitMs))
        << form->windowTitle().toStdString();
    EXPECT_TRUE(form->valuesOld());
    EXPECT_LT(panelOpacity(*form), 1.0);
    EXPECT_TRUE(form->linkState().linkOpen);

    controller.faults().noReply = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(On line)") && !form->valuesOld(); }, waitMs))
        << form->windowTitle().toStdString();
    EXPECT_EQ(panelOpacity(*form), 1.0);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}
