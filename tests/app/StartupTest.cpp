// Program start: the first request leaves as soon as the link is up, and the
// program answers --help and --version, and says why it stops, with no display.
#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "common/UnwrittenFifo.h"
#include "sim/SimController.h"
#include "sim/SimTcpServer.h"

#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

TEST(Startup, FirstStatusRequestLeavesWithoutWaitingForATick)
{
    QTemporaryDir dir;
    QStringList reports;
    ErrorReport::setSink([&](const QString& m) { reports.append(m); });
    TSimController controller;
    TSimTcpServer server(controller);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TLinkOptions options;
    options.mode = TLinkMode::Tcp;
    options.tcpHost = QStringLiteral("127.0.0.1");
    options.tcpPort = server.serverPort();
    options.connectAtStart = true;
    options.settingsPath = dir.filePath(QStringLiteral("R47Series.ini"));

    // What happens, in order: poll ticks and requests reaching the controller.
    std::vector<std::string> events;
    QObject::connect(&server, &TSimTcpServer::requestReceived, [&] { events.push_back("request"); });
    {
        TForm1 form(options);
        auto* timer3 = form.findChild<QTimer*>(QStringLiteral("Timer3"));
        ASSERT_NE(timer3, nullptr);
        QObject::connect(timer3, &QTimer::timeout, [&] { events.push_back("tick"); });
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() >= 5; }, 10000));
        EXPECT_TRUE(form.linkState().liveBlock);
    }
    ErrorReport::setSink({});
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    // The status request went before any tick, and the first live read as soon as
    // its reply was in; from then on one request per tick.
    const std::vector<std::string> expected = {"request", "request", "tick", "request", "tick"};
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 5), expected);
}

namespace {
struct TRun {
    int exitCode = -1;
    bool crashed = true;
    QString out, err;
};

// The installed program as a user starts it, with no display at all.
TRun runWithoutDisplay(const QStringList& arguments, const QProcessEnvironment& extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(R47REMOTE_PATH), arguments);
    TRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
} // namespace

TEST(Startup, HelpAndVersionNeedNoDisplay)
{
    const TRun help = runWithoutDisplay({QStringLiteral("--help")});
    EXPECT_FALSE(help.crashed);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: r47remote"))) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    const TRun version = runWithoutDisplay({QStringLiteral("--version")});
    EXPECT_FALSE(version.crashed);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("r47remote %1\n").arg(QStringLiteral(R47_VERSION)));
}

TEST(Startup, WithoutADisplayTheWindowStopsWithOneLineNamingHelp)
{
    QProcessEnvironment unreachable;
    unreachable.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97")); // named, but nobody serves it
    const struct {
        const char* name;
        QStringList arguments;
        QProcessEnvironment env;
    } cases[] = {
        {"no display named", {}, {}},
        {"no display named, with --tcp", {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:1")}, {}},
        {"a display nobody serves", {}, unreachable},
    };
    for (const auto& c : cases) {
        const TRun run = runWithoutDisplay(c.arguments, c.env);
        EXPECT_FALSE(run.crashed) << c.name << ": an abort is not an answer";
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.err.count(u'\n'), 1) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("r47remote: "))) << c.name;
        EXPECT_TRUE(run.err.contains(QStringLiteral("display"))) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("--help"))) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
    }
}

// A malformed gateway endpoint is refused at once, display or not, without any
// name lookup: exit code 2 and one line quoting what was given.
TEST(Startup, MalformedTcpEndpointExitsWithTwo)
{
    for (const char* endpoint : {":::", "host:+80", " "}) {
        const TRun run = runWithoutDisplay({QStringLiteral("--tcp"), QString::fromLatin1(endpoint)});
        EXPECT_FALSE(run.crashed) << endpoint;
        EXPECT_EQ(run.exitCode, 2) << endpoint;
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("r47remote: --tcp: \"%1\"").arg(QString::fromLatin1(endpoint))))
            << run.err.toStdString();
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    }
}

// A value the program cannot take (no serial port, which would quietly open
// the settings file's; a replay speed out of range or no number) is refused
// like a malformed endpoint, before the window system starts.
TEST(Startup, ValuesThatCannotBeTakenExitWithTwo)
{
    const struct {
        QStringList arguments;
        const char* start;
    } cases[] = {
        {{QStringLiteral("--serial"), QString()}, "r47remote: --serial: \"\" is not a serial port"},
        {{QStringLiteral("--replay"), QStringLiteral("s.r47s"), QStringLiteral("--replay-speed"), QStringLiteral("nan")},
         "r47remote: --replay-speed: \"nan\" is not a speed of 1 to 1000 or max"},
        {{QStringLiteral("--replay"), QStringLiteral("s.r47s"), QStringLiteral("--replay-speed"), QStringLiteral("0.5")},
         "r47remote: --replay-speed: \"0.5\" is not a speed"},
    };
    for (const auto& c : cases) {
        const TRun run = runWithoutDisplay(c.arguments);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(c.start))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    }
}

// A recording that cannot be opened is refused at once in one line naming the
// path and what is wrong with it, exit code 3, display or not: a named pipe
// nobody writes into does not hold the program, nor does /dev/zero fill its memory.
TEST(Startup, ARecordingThatCannotBeOpenedExitsWithThree)
{
    QTemporaryDir dir;
    TUnwrittenFifo fifo(dir.filePath(QStringLiteral("fifo.r47s")));
    ASSERT_TRUE(fifo.made());
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {fifo.path(), "not a regular file (it is a pipe)"},
        {QStringLiteral("/dev/zero"), "not a regular file (it is a character device)"},
        {dir.path(), "not a regular file (it is a directory)"},
        {dir.filePath(QStringLiteral("none.r47s")), "No such file or directory"},
    };
    for (const auto& c : cases) {
        const TRun run = runWithoutDisplay({QStringLiteral("--replay"), c.path});
        EXPECT_FALSE(run.crashed) << c.path.toStdString();
        EXPECT_EQ(run.exitCode, 3) << c.path.toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(run.err, QStringLiteral("r47remote: cannot replay %1: %2\n").arg(c.path, QString::fromUtf8(c.reason)));
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_FALSE(fifo.heldAReader());
}
