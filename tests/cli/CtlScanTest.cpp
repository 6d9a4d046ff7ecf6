// "r47ctl scan" as a program: the units of a line behind a gateway listed
// with their model and series number; and Ctrl+C in the middle of a long scan
// of a serial line, which still lists what was found and says it was
// interrupted.
#include "CtlFixture.h"

#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

namespace {
class CtlScan : public CtlFixture {
protected:
    TSimLine line;
};
} // namespace

TEST_F(CtlScan, ListsTheUnitsBehindAGatewayWithModelAndSeriesNumber)
{
    line.addUnit(3);
    TSimController* solvane = line.addUnit(17);
    solvane->setModelCode(4);
    solvane->setModelNumber(150);
    solvane->setSeriesNumber(7);
    TSimTcpServer gateway(line);
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost));
    gateway.clock().stop();

    const TCtlRun r = run({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(gateway.serverPort()),
                           QStringLiteral("--timeout"), QStringLiteral("50"), QStringLiteral("scan"),
                           QStringLiteral("--to"), QStringLiteral("20")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              "unit  model                     code  series           line\n"
              "   3  R47 Pmo                      2  R4771201042      gateway\n"
              "  17  R47 Solvane                  4  R47S150-00007    gateway\n");
    // Standard error is no terminal here: no progress line, and nothing else to say.
    EXPECT_EQ(r.err.toStdString(), "");
}

TEST_F(CtlScan, CtrlCEndsTheScanAndListsWhatWasFound)
{
    line.addUnit(2);
    line.addUnit(240); // never reached
    TSimPtyServer pty(line);
    ASSERT_TRUE(pty.open()) << pty.errorString().toStdString();
    pty.clock().stop();
    int requests = 0;
    QObject::connect(&pty, &TSimPtyServer::requestReceived, [&requests] { ++requests; });

    QProcess p;
    p.start(QStringLiteral(R47CTL_PATH), {QStringLiteral("--serial"), pty.slavePath(), QStringLiteral("--timeout"),
                                          QStringLiteral("50"), QStringLiteral("scan"), QStringLiteral("--json")});
    ASSERT_TRUE(p.waitForStarted(5000));
    // Past unit 2, well short of unit 240.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests >= 10; }, runLimitMs));
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, runLimitMs));
    const int requestsAtEnd = requests;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by the signal instead of catching it";
    EXPECT_EQ(p.exitCode(), 128 + SIGINT);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("scan interrupted after"))) << err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_FALSE(o[u"complete"].toBool(true));
    const QJsonArray units = o[u"units"].toArray();
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units[0].toObject()[u"unit"].toInt(), 2);
    EXPECT_EQ(units[0].toObject()[u"seriesNumber"].toString().toStdString(), "R4771201042");
    EXPECT_EQ(units[0].toObject()[u"baud"].toInt(), 19200);
    EXPECT_LT(o[u"addressesTried"].toInt(), 239);
    EXPECT_EQ(o[u"addressesPlanned"].toInt(), 247);
    // The port was let go: nothing more is asked.
    QTest::qWait(200);
    EXPECT_EQ(requests, requestsAtEnd);
}
