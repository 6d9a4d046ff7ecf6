#pragma once
// The window on either link against an in-process simulated controller, for
// the long-running tests (fault soak, reconnects), with the counts they print.
#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "modbus/ModbusConnection.h"
#include "sim/SimController.h"
#include "sim/SimPtyServer.h"
#include "sim/SimTcpServer.h"

#include <QDir>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace LinkHarness {

constexpr int waitMs = 15000;
// The write-back sequence's steps for tests that do not look at its pace:
// still one timer tick per step, in order, but not 900 ms apart.
constexpr int quickWriteBackStepMs = 10;

// A count from the environment (the long runs), else the test script's.
inline int countFromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

inline int openFileDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

inline long residentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline std::string linkName(const ::testing::TestParamInfo<TLinkMode>& info)
{
    return info.param == TLinkMode::Tcp ? "Tcp" : "Serial";
}

class Fixture : public ::testing::TestWithParam<TLinkMode> {
protected:
    QTemporaryDir dir;
    QStringList reports;
    TSimController controller;
    std::unique_ptr<TSimTcpServer> tcp;
    std::unique_ptr<TSimPtyServer> pty;
    std::unique_ptr<TForm1> form;
    quint16 port = 0;
    // The write-back sequence's pace for the next window; the real one unless set.
    int writeBackFirstStepMs = TLinkOptions{}.writeBackFirstStepMs;
    int writeBackNextStepMs = TLinkOptions{}.writeBackNextStepMs;

    void SetUp() override
    {
        ErrorReport::setSink([this](const QString& m) { reports.append(m); });
        if (GetParam() == TLinkMode::Tcp) {
            tcp = std::make_unique<TSimTcpServer>(controller);
            ASSERT_TRUE(tcp->listen(QHostAddress::LocalHost, 0));
            port = tcp->serverPort();
        } else {
            pty = std::make_unique<TSimPtyServer>(controller);
            ASSERT_TRUE(pty->open()) << pty->errorString().toStdString();
        }
    }
    void TearDown() override
    {
        form.reset();
        ErrorReport::setSink({});
    }
    TSimClock& simClock() const { return tcp ? tcp->clock() : pty->clock(); }

    void makeWindow(int pollIntervalMs, int replyTimeoutMs, bool connect)
    {
        TLinkOptions o;
        o.mode = GetParam();
        o.connectAtStart = connect;
        o.settingsPath = dir.filePath(QStringLiteral("R47Series.ini"));
        o.pollIntervalMs = pollIntervalMs;
        o.tcpReplyTimeoutMs = replyTimeoutMs;
        o.writeBackFirstStepMs = writeBackFirstStepMs;
        o.writeBackNextStepMs = writeBackNextStepMs;
        o.tcpHost = QStringLiteral("127.0.0.1");
        o.tcpPort = port;
        if (pty)
            o.serialPort = pty->slavePath();
        form = std::make_unique<TForm1>(o);
        form->modbusConnection()->SetReceiveTimeout(static_cast<std::uint32_t>(replyTimeoutMs));
        form->show();
    }
    bool onLine() const
    {
        return form->linkState().liveBlock && form->windowTitle().endsWith(QStringLiteral("(On line)")) &&
               !form->valuesOld();
    }
};

} // namespace LinkHarness
