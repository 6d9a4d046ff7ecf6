// What r47ctl asks, it asks on the user's terminal: a password with the
// echo off, given back however the prompt ends, and the question before
// "params set" writes, which never lands in a redirected output.
#include "CtlFixture.h"
#include "PtyProcess.h"

#include "cli/CtlError.h"
#include "params/ParameterFile.h"
#include "params/ParameterMap.h"

#include <QTcpServer>

#include <csignal>

namespace {
// A parameter file with one integer parameter changed from what the controller holds.
QByteArray oneChange(const TSimController& c, std::uint16_t& changedRegister)
{
    std::array<std::uint16_t, 120> copy{};
    for (int k = 0; k < 80; ++k)
        copy[k] = c.reg(static_cast<std::uint16_t>(32201 + k));
    for (const TParameterField& f : TParameterMap::fields()) {
        if (f.encoding != TEncoding::integer || f.scope != TModelScope::any || f.maximum <= f.minimum)
            continue;
        const std::uint16_t now = c.reg(f.registerNumber) & 0x7FFF;
        copy[f.registerNumber - 32201] = static_cast<std::uint16_t>(now == f.minimum ? f.minimum + 1 : f.minimum);
        changedRegister = f.registerNumber;
        break;
    }
    return TParameterFile::image(copy);
}
} // namespace

// Ctrl+C (SIGINT), SIGTERM or SIGHUP while the password is typed: the
// terminal gets its echo back, and the signal still ends the program.
TEST_F(CtlFixture, APasswordPromptGivesTheEchoBackOnEverySignal)
{
    controller.setCommunicationPassword("segredo");
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        TPtyProcess t;
        ASSERT_TRUE(t.ok);
        t.start(tcp() << QStringLiteral("status"));
        ASSERT_TRUE(t.waitFor("Communication password: ")) << t.screen.toStdString();
        ASSERT_FALSE(t.echoing());
        ::kill(static_cast<pid_t>(t.process.processId()), signalNumber);
        ASSERT_TRUE(t.finished());
        EXPECT_EQ(t.process.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(t.echoing());
    }
}

// "params set F > log": the question is on the terminal, the log has the
// changes and the result, and the answer typed there decides. Anything but
// yes, the end of input (Ctrl+D) included, writes nothing and has its own exit code.
TEST_F(CtlFixture, TheConfirmationIsAskedOnTheTerminalNotInTheOutput)
{
    struct Case {
        QByteArray answer;
        int exitCode;
        bool writes;
    };
    const Case cases[] = {
        {"y\n", 0, true},
        {"n\n", static_cast<int>(TExitCode::declined), false},
        {"\x04", static_cast<int>(TExitCode::declined), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        controller.clearWrites();
        std::uint16_t reg = 0;
        const QString par = file(QStringLiteral("edit.par"), oneChange(controller, reg));
        const QString log = file(QStringLiteral("log"));
        TPtyProcess t;
        ASSERT_TRUE(t.ok);
        t.start(tcp() << QStringLiteral("params") << QStringLiteral("set") << par, log);
        ASSERT_TRUE(t.waitFor("write 1 parameter to unit 1? [y/N] ")) << t.screen.toStdString();
        t.type(c.answer);
        ASSERT_TRUE(t.finished());
        EXPECT_EQ(t.process.exitCode(), c.exitCode) << t.screen.toStdString();
        EXPECT_EQ(controller.writes().size(), c.writes ? 1u : 0u);
        QFile written(log);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("  change  %1").arg(reg))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("1 parameter written and verified")), c.writes) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("[y/N]"))) << text.toStdString();
    }
}

// With no terminal to ask on and no --yes, "params set" refuses before it
// opens the link: here a gateway that is not there, which it never tries.
TEST_F(CtlFixture, ParamsSetWithoutATerminalOrYesRefusesBeforeTheLink)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    std::uint16_t reg = 0;
    const QString par = file(QStringLiteral("edit.par"), oneChange(controller, reg));
    QProcess p;
    p.setChildProcessModifier([] { ::setsid(); }); // no controlling terminal
    p.start(QStringLiteral(R47CTL_PATH), {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(deadPort),
                                          QStringLiteral("params"), QStringLiteral("set"), par});
    ASSERT_TRUE(p.waitForStarted(5000));
    p.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, runLimitMs));
    EXPECT_EQ(p.exitCode(), static_cast<int>(TExitCode::usage));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("no terminal to ask on"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("--yes"))) << err.toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}
