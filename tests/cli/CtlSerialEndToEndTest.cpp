// r47ctl on a pseudo-terminal served by the simulated controller, in RTU and
// in ASCII, with a wrong unit, an exception, and the framing of the two ends crossed.
#include "CtlFixture.h"

#include "cli/CtlError.h"
#include "sim/SimPtyServer.h"

#include <QJsonDocument>
#include <QJsonObject>

TEST_F(CtlFixture, StatusOverASerialLineInEitherFraming)
{
    for (const bool ascii : {false, true}) {
        TSimPtyServer pty(controller);
        ASSERT_TRUE(pty.open(ascii)) << pty.errorString().toStdString();
        pty.clock().stop();
        QStringList args{QStringLiteral("--serial"), pty.slavePath(), QStringLiteral("status"), QStringLiteral("--json")};
        if (ascii)
            args << QStringLiteral("--ascii");
        const TCtlRun r = run(args);
        ASSERT_EQ(r.exitCode, 0) << ascii << ' ' << r.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(o[u"model"].toInt(), controller.reg(32501));
        EXPECT_EQ(o[u"registers"].toObject()[u"32147"].toInt(), controller.reg(32147));
    }
}

TEST_F(CtlFixture, ASerialUnitsFailuresAreNamed)
{
    TSimPtyServer pty(controller);
    ASSERT_TRUE(pty.open(false)) << pty.errorString().toStdString();
    pty.clock().stop();
    struct Case {
        const char* name;
        QStringList extra;
        int exitCode;
        const char* words;
    };
    const Case cases[] = {
        {"wrong unit number", {QStringLiteral("--unit"), QStringLiteral("7")}, 7, "no reply from unit 7; check the baud rate"},
        {"exception", {}, 11, "illegal data address"},
        {"other unit", {}, 8, "a reply came from unit 2, not from unit 1"},
        {"echo", {}, 9, "our own request came back"},
    };
    for (const Case& c : cases) {
        controller.faults() = TSimFaults{};
        const QString name = QString::fromUtf8(c.name);
        if (name == u"exception")
            controller.faults().exceptionCode = 2;
        if (name == u"other unit")
            controller.faults().wrongAddress = true;
        if (name == u"echo") {
            controller.faults().echo = true;
            controller.faults().badCrc = true;
        }
        const TCtlRun r = run(QStringList{QStringLiteral("--serial"), pty.slavePath(), QStringLiteral("--timeout"),
                                          QStringLiteral("300")} + c.extra + QStringList{QStringLiteral("status")});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.words))) << c.name << ": " << r.err.toStdString();
    }
}

TEST_F(CtlFixture, AnRtuRequestToAnAsciiControllerPointsAtTheFraming)
{
    TSimPtyServer pty(controller);
    ASSERT_TRUE(pty.open(true)) << pty.errorString().toStdString();
    pty.clock().stop();
    const TCtlRun r = run({QStringLiteral("--serial"), pty.slavePath(), QStringLiteral("--timeout"), QStringLiteral("300"),
                           QStringLiteral("status")});
    EXPECT_EQ(r.exitCode, 7) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("the framing (RTU, or --ascii)"))) << r.err.toStdString();
}

// One program on a port: while one r47ctl polls the line, a second is refused
// before it sends a byte, told which program holds the port (the lock keeps
// it out even as root, whom the exclusive open lets through); once the first
// has ended, the port is free again.
TEST_F(CtlFixture, ASecondProgramOnAPortInUseIsRefusedWithItsHolderNamed)
{
    TSimPtyServer pty(controller);
    ASSERT_TRUE(pty.open(false)) << pty.errorString().toStdString();
    pty.clock().stop();
    QProcess first;
    first.start(QStringLiteral(R47CTL_PATH),
                {QStringLiteral("--serial"), pty.slavePath(), QStringLiteral("monitor"), QStringLiteral("--count"),
                 QStringLiteral("3")});
    ASSERT_TRUE(first.waitForStarted(5000));
    // Its first frame is on the line: the port is open and held.
    QByteArray shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown += first.readAllStandardOutput();
            return shown.contains('\n') || first.state() == QProcess::NotRunning;
        },
        10000));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    const TCtlRun second = run({QStringLiteral("--serial"), pty.slavePath(), QStringLiteral("status")});
    EXPECT_EQ(second.exitCode, static_cast<int>(TExitCode::noPort)) << second.err.toStdString();
    EXPECT_EQ(second.err.toStdString(), QStringLiteral("r47ctl: the port %1 is in use by r47ctl (pid %2)\n")
                                            .arg(pty.slavePath())
                                            .arg(first.processId())
                                            .toStdString());
    // The refused program left the holder's line alone: the first polls on to its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning; }, runLimitMs));
    shown += first.readAllStandardOutput();
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_FALSE(shown.contains(" -- ")) << "a poll went unanswered while the second program was refused:\n"
                                         << shown.toStdString();
    const TCtlRun third = run({QStringLiteral("--serial"), pty.slavePath(), QStringLiteral("status")});
    EXPECT_EQ(third.exitCode, 0) << third.err.toStdString();
}
