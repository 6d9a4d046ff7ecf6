// "r47ctl watch" driven in a pseudo-terminal, as a user at a terminal would:
// the display lines appear, an arrow key pages, a resize redraws, a digit key
// is sent only after "y", and the terminal is handed back on 'q', on SIGINT (Ctrl+C) and on a lost link.
#include "CtlFixture.h"
#include "PtyProcess.h"

#include "panel/DisplayDecode.h"

#include <csignal>

namespace {
const QByteArray restored = "\x1b[?25h\x1b[?1049l";
} // namespace

TEST_F(CtlFixture, WatchShowsThePanelPagesAndSendsAKeyOnlyAfterYes)
{
    TPtyProcess t;
    ASSERT_TRUE(t.ok);
    t.start(tcp() << QStringLiteral("watch"));
    const QString state = TDisplayDecode::stateText(controller.reg(32147), controller.reg(32130));
    ASSERT_TRUE(t.waitFor("(On line)")) << t.screen.toStdString();
    ASSERT_TRUE(t.waitFor(state.toUtf8())) << t.screen.toStdString();
    EXPECT_TRUE(t.screen.contains("[*]auto")) << t.screen.toStdString();

    t.type("\x1b[C");
    ASSERT_TRUE(t.waitFor("V Rede R-S  S-T  T-R")) << t.screen.toStdString();

    // A resize (the signal the terminal sends) clears the screen and draws every row again.
    t.screen.clear();
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    ::ioctl(t.master, TIOCSWINSZ, &size);
    ::kill(static_cast<pid_t>(t.process.processId()), SIGWINCH);
    ASSERT_TRUE(t.waitFor("\x1b[2J")) << t.screen.toStdString();
    ASSERT_TRUE(t.waitFor("V Rede R-S  S-T  T-R")) << t.screen.toStdString();
    EXPECT_TRUE(t.screen.contains("(On line)")) << t.screen.toStdString();

    // Each digit is named by the legend of the panel key it sends.
    EXPECT_TRUE(t.screen.contains("1 AUTO  2 MANUAL  3 INIBIDO  4 RESET ALARME  5 START")) << t.screen.toStdString();
    EXPECT_TRUE(t.screen.contains("6 STOP  7 FECHA GRUPO  8 ABRE GRUPO  9 FECHA REDE  0 ABRE REDE"))
        << t.screen.toStdString();
    t.type("5");
    ASSERT_TRUE(t.waitFor("send panel key 5 (START) to the controller? y/N"));
    t.type("n");
    t.type("6");
    ASSERT_TRUE(t.waitFor("send panel key 6 (STOP) to the controller? y/N"));
    t.type("y");
    ASSERT_TRUE(t.waitFor("key 6 (STOP) sent"));
    EXPECT_EQ(controller.lastKeyCode(), 6);

    t.screen.clear();
    t.type("q");
    ASSERT_TRUE(t.finished());
    EXPECT_EQ(t.process.exitCode(), 0);
    ASSERT_TRUE(t.waitFor(restored, 1000)) << t.screen.toStdString();
}

TEST_F(CtlFixture, WatchHandsTheTerminalBackOnCtrlCAndOnALostLink)
{
    // Ended by a signal, the watch exits as a shell reports a program the
    // signal killed (128 + its number), so a script tells it from a 'q'.
    const std::pair<int, int> signalsAndCodes[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& [signalNumber, exitCode] : signalsAndCodes) {
        SCOPED_TRACE(signalNumber);
        TPtyProcess t;
        ASSERT_TRUE(t.ok);
        t.start(tcp() << QStringLiteral("watch"));
        ASSERT_TRUE(t.waitFor("(On line)"));
        t.screen.clear();
        // The signal Ctrl+C raises; sent directly, since whether the test's
        // pseudo-terminal becomes the child's controlling terminal depends on the runner.
        ::kill(static_cast<pid_t>(t.process.processId()), signalNumber);
        ASSERT_TRUE(t.finished());
        EXPECT_EQ(t.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(t.process.exitCode(), exitCode);
        EXPECT_TRUE(t.waitFor(restored, 1000)) << t.screen.toStdString();
    }
    {
        TPtyProcess t;
        ASSERT_TRUE(t.ok);
        t.start(tcp() << QStringLiteral("watch"));
        ASSERT_TRUE(t.waitFor("(On line)"));
        t.screen.clear();
        server.reset(); // the gateway goes away
        ASSERT_TRUE(t.finished());
        EXPECT_EQ(t.process.exitCode(), 16);
        EXPECT_TRUE(t.waitFor(restored, 1000)) << t.screen.toStdString();
        EXPECT_TRUE(t.waitFor("the link closed")) << t.screen.toStdString();
    }
}

// A controller that stops answering: the panel says so in its title and
// names the failure, keeps polling, and is live again by itself.
TEST_F(CtlFixture, WatchShowsASilentUnitAndPicksItUpAgain)
{
    TPtyProcess t;
    ASSERT_TRUE(t.ok);
    t.start(tcp() << QStringLiteral("--timeout") << QStringLiteral("200") << QStringLiteral("watch"));
    ASSERT_TRUE(t.waitFor("(On line)")) << t.screen.toStdString();
    controller.faults().noReply = true;
    controller.faults().remaining = 3;
    ASSERT_TRUE(t.waitFor("no reply from unit 1")) << t.screen.toStdString();
    ASSERT_TRUE(t.waitFor("(Sem resposta)")) << t.screen.toStdString();
    t.screen.clear();
    ASSERT_TRUE(t.waitFor("(On line)")) << t.screen.toStdString();
    EXPECT_EQ(t.process.state(), QProcess::Running);
    t.type("q");
    ASSERT_TRUE(t.finished());
    EXPECT_EQ(t.process.exitCode(), 0);
}
