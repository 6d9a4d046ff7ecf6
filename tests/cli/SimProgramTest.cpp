// r47sim as a program, as r47ctl's peer: it listens on loopback unless
// --host says otherwise, since a simulated controller that anyone on the
// network may start and stop is nothing to offer by default.
#include "cli/CtlError.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

TEST(SimProgram, ListensOnLoopbackUnlessTold)
{
    const struct {
        QStringList extra;
        const char* address;
    } cases[] = {
        {{}, "127.0.0.1"},
        {{QStringLiteral("--host"), QStringLiteral("0.0.0.0")}, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        QProcess sim;
        sim.start(QStringLiteral(R47SIM_PATH), QStringList{QStringLiteral("--tcp"), QStringLiteral("0")} + c.extra);
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.canReadLine() || sim.state() == QProcess::NotRunning; }, 10000));
        const QString line = QString::fromUtf8(sim.readLine()).trimmed();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("listening on TCP (\\S+) port (\\d+)$")).match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        EXPECT_EQ(m.captured(1).toStdString(), c.address);
        // And it answers there: r47ctl reads its status over loopback.
        QProcess ctl;
        ctl.start(QStringLiteral(R47CTL_PATH), {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:") + m.captured(2),
                                                QStringLiteral("status")});
        ASSERT_TRUE(ctl.waitForFinished(20000));
        EXPECT_EQ(ctl.exitCode(), static_cast<int>(TExitCode::ok)) << ctl.readAllStandardError().toStdString();
        sim.terminate();
        sim.waitForFinished(5000);
    }
}

// The IPv6 loopback end to end: r47sim listens on ::1 and r47ctl reaches it
// through the bracketed form, which is the one the field could not use.
TEST(SimProgram, ReachedOverIpv6Loopback)
{
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
            GTEST_SKIP() << "this machine has no IPv6 loopback (::1): " << probe.errorString().toStdString();
    }
    QProcess sim;
    sim.start(QStringLiteral(R47SIM_PATH), {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--host"),
                                           QStringLiteral("::1")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.canReadLine() || sim.state() == QProcess::NotRunning; }, 10000));
    const QString line = QString::fromUtf8(sim.readLine()).trimmed();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("listening on TCP ::1 port (\\d+)$")).match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString() << sim.readAllStandardError().toStdString();
    QProcess ctl;
    ctl.start(QStringLiteral(R47CTL_PATH),
              {QStringLiteral("--tcp"), QStringLiteral("[::1]:") + m.captured(1), QStringLiteral("status")});
    ASSERT_TRUE(ctl.waitForFinished(20000));
    EXPECT_EQ(ctl.exitCode(), static_cast<int>(TExitCode::ok)) << ctl.readAllStandardError().toStdString();
    EXPECT_TRUE(ctl.readAllStandardOutput().contains("R47")) << "a status read from the simulator";
    sim.terminate();
    sim.waitForFinished(5000);
}
