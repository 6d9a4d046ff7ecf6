// r47ctl's own output is checked like any file it writes: a result that
// cannot be written (a full disk) ends the command with the reason and its
// exit code, and a reader that went away (monitor | head -1) ends it at once.
#include "CtlFixture.h"

#include "cli/CtlError.h"
#include "params/ParameterFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int runLimitMs = 20000;

// r47ctl with its standard output on a file, such as /dev/full, which refuses every write.
TCtlRun runInto(const QString& output, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(output);
    p.start(QStringLiteral(R47CTL_PATH), args);
    if (!p.waitForStarted(5000))
        return {};
    p.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, runLimitMs)) {
        p.kill();
        p.waitForFinished(2000);
        return {-1, {}, QStringLiteral("did not finish")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, {}, QString::fromUtf8(p.readAllStandardError())};
}
} // namespace

TEST_F(CtlFixture, OutputThatCannotBeWrittenFailsTheCommand)
{
    TParameterFile::TCopy copy{};
    const QString par = file(QStringLiteral("site.par"), TParameterFile::image(copy));
    const QStringList cases[] = {
        tcp() << QStringLiteral("status") << QStringLiteral("--json"),
        {QStringLiteral("params"), QStringLiteral("show"), par},
        // Without --count the monitor would poll for ever: its first line must end it.
        tcp() << QStringLiteral("monitor"),
        {QStringLiteral("--help")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const TCtlRun r = runInto(QStringLiteral("/dev/full"), args);
        EXPECT_EQ(r.exitCode, static_cast<int>(TExitCode::output)) << r.err.toStdString();
        EXPECT_EQ(r.err.toStdString(), "r47ctl: cannot write the output: " + std::string(std::strerror(ENOSPC)) + '\n');
    }
}

// The reader of the monitor's pipe goes away after one line. Started with
// SIGPIPE ignored (as some service managers and shells leave it), the monitor
// only sees its writes fail, and must still stop instead of polling on.
TEST_F(CtlFixture, MonitorEndsWhenTheReaderOfItsOutputIsGone)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    QProcess p;
    const int writeEnd = ends[1];
    p.setChildProcessModifier([writeEnd] {
        ::dup2(writeEnd, STDOUT_FILENO);
        ::signal(SIGPIPE, SIG_IGN);
    });
    p.start(QStringLiteral(R47CTL_PATH), tcp() << QStringLiteral("monitor"));
    ASSERT_TRUE(p.waitForStarted(5000));
    ::close(ends[1]);
    QByteArray read;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0)
            read.append(buffer, static_cast<int>(n));
        return read.contains('\n');
    }, runLimitMs));
    ::close(ends[0]);
    const bool ended = QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, runLimitMs);
    if (!ended) {
        p.kill();
        p.waitForFinished(2000);
    }
    ASSERT_TRUE(ended) << "the monitor kept polling with nobody reading";
    EXPECT_FALSE(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0);
}
