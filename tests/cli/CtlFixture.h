#pragma once
// r47ctl run as a real process against the simulated controller served in
// this process over loopback TCP; the event loop keeps turning while the
// program runs, so the simulator answers it.
#include "sim/SimController.h"
#include "sim/SimTcpServer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

struct TCtlRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class CtlFixture : public ::testing::Test {
protected:
    static constexpr int runLimitMs = 20000;

    void SetUp() override
    {
        server = std::make_unique<TSimTcpServer>(controller);
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost));
        // The model stands still: registers read by the program can be compared with ours.
        server->clock().stop();
        ASSERT_TRUE(dir.isValid());
    }

    QStringList tcp() const { return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(server->serverPort())}; }

    static TCtlRun run(const QStringList& args, const QByteArray& input = {}, const QString& workingDir = {})
    {
        QProcess p;
        if (!workingDir.isEmpty())
            p.setWorkingDirectory(workingDir);
        p.start(QStringLiteral(R47CTL_PATH), args);
        if (!p.waitForStarted(5000))
            return {};
        if (!input.isEmpty())
            p.write(input);
        p.closeWriteChannel();
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, runLimitMs)) {
            p.kill();
            p.waitForFinished(2000);
            return {-1, QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("did not finish")};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QString file(const QString& name, const QByteArray& content = {}) const
    {
        const QString path = dir.filePath(name);
        if (!content.isNull()) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(content);
        }
        return path;
    }

    TSimController controller;
    std::unique_ptr<TSimTcpServer> server;
    QTemporaryDir dir;
};
