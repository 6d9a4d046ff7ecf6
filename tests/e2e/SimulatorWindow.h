#pragma once
// The main window against an in-process simulated controller, reached by one
// link: the TCP gateway on loopback, or a pseudo-terminal carrying Modbus RTU
// or ASCII. The error report is captured instead of shown. A suite picks its
// link by overriding simLink(), or takes it as its test parameter
// (SimulatorWindowWith).
#include "LinkHarness.h"

#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "modbus/ModbusConnection.h"
#include "panel/widgets/LCD.h"
#include "sim/SimController.h"
#include "sim/SimPtyServer.h"
#include "sim/SimTcpServer.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

// How the simulated controller is reached.
enum class TSimLink : std::uint8_t { tcp, rtu, ascii };

inline TSimLink simLinkOf(TSimLink link)
{
    return link;
}

// The suites' names for their links: "Tcp", "Serial" (RTU), "Ascii".
inline std::string simLinkName(const ::testing::TestParamInfo<TSimLink>& info)
{
    switch (info.param) {
    case TSimLink::tcp: return "Tcp";
    case TSimLink::rtu: return "Serial";
    case TSimLink::ascii: return "Ascii";
    }
    return "?";
}

class SimulatorWindow : public ::testing::Test {
protected:
    static constexpr int waitMs = LinkHarness::waitMs;

    QTemporaryDir dir;
    QStringList reports;
    TSimController controller;
    std::unique_ptr<TSimTcpServer> tcp; // on the TCP link
    std::unique_ptr<TSimPtyServer> pty; // on a pseudo-terminal
    std::unique_ptr<TForm1> form;
    quint16 port = 0; // the gateway's, on the TCP link
    // The write-back sequence's pace for the next window; the real one unless set.
    int writeBackFirstStepMs = TLinkOptions{}.writeBackFirstStepMs;
    int writeBackNextStepMs = TLinkOptions{}.writeBackNextStepMs;

    // The fixture's link: the gateway, unless the suite says otherwise.
    virtual TSimLink simLink() const { return TSimLink::tcp; }
    // The window's link mode for it.
    TLinkMode linkMode() const { return simLink() == TSimLink::tcp ? TLinkMode::Tcp : TLinkMode::Serial; }

    void SetUp() override
    {
        ErrorReport::setSink([this](const QString& m) { reports.append(m); });
        if (simLink() == TSimLink::tcp) {
            tcp = std::make_unique<TSimTcpServer>(controller);
            ASSERT_TRUE(tcp->listen(QHostAddress::LocalHost, 0));
            port = tcp->serverPort();
        } else {
            pty = std::make_unique<TSimPtyServer>(controller);
            ASSERT_TRUE(pty->open(simLink() == TSimLink::ascii)) << pty->errorString().toStdString();
        }
    }
    void TearDown() override
    {
        form.reset();
        ErrorReport::setSink({});
    }

    TSimClock& simClock() const { return tcp ? tcp->clock() : pty->clock(); }
    // Calls `f` at every request the simulated controller receives.
    template <class F>
    QMetaObject::Connection onRequest(F f)
    {
        return tcp ? QObject::connect(tcp.get(), &TSimTcpServer::requestReceived, f)
                   : QObject::connect(pty.get(), &TSimPtyServer::requestReceived, f);
    }

    // The window's options on the fixture's link, connecting at start or not.
    TLinkOptions options(bool connect) const
    {
        TLinkOptions o;
        o.mode = linkMode();
        o.connectAtStart = connect;
        o.settingsPath = dir.filePath(QStringLiteral("R47Series.ini"));
        o.tcpHost = QStringLiteral("127.0.0.1");
        o.tcpPort = port;
        if (pty)
            o.serialPort = pty->slavePath();
        o.writeBackFirstStepMs = writeBackFirstStepMs;
        o.writeBackNextStepMs = writeBackNextStepMs;
        return o;
    }
    // Over TCP to `tcpPort`: the fixture's gateway, one of the test's own, or none.
    TLinkOptions options(quint16 tcpPort, bool connect) const
    {
        TLinkOptions o = options(connect);
        o.mode = TLinkMode::Tcp;
        o.tcpPort = tcpPort;
        return o;
    }
    // Over the serial line on `serialPort`.
    TLinkOptions serialOptions(const QString& serialPort, bool connect) const
    {
        TLinkOptions o = options(connect);
        o.mode = TLinkMode::Serial;
        o.serialPort = serialPort;
        return o;
    }

    void show(const TLinkOptions& o)
    {
        form = std::make_unique<TForm1>(o);
        form->show();
    }
    // The window connecting over TCP to `tcpPort` at once.
    void start(quint16 tcpPort) { show(options(tcpPort, true)); }
    // The window on the serial line on `serialPort`.
    void start(const QString& serialPort, bool connect) { show(serialOptions(serialPort, connect)); }
    // Connected on the fixture's link, with live values on the panel.
    void startOnLine()
    {
        show(options(true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().liveBlock && titleEndsWith("(On line)"); }, waitMs));
    }
    // The window on the fixture's link at its own poll pace and reply time-out.
    void makeWindow(int pollIntervalMs, int replyTimeoutMs, bool connect)
    {
        TLinkOptions o = options(connect);
        o.pollIntervalMs = pollIntervalMs;
        o.tcpReplyTimeoutMs = replyTimeoutMs;
        form = std::make_unique<TForm1>(o);
        form->modbusConnection()->SetReceiveTimeout(static_cast<std::uint32_t>(replyTimeoutMs));
        form->show();
    }

    bool onLine() const
    {
        return form->linkState().liveBlock && form->windowTitle().endsWith(QStringLiteral("(On line)")) &&
               !form->valuesOld();
    }
    TLCD* lcd(const char* name) const { return form->findChild<TLCD*>(QString::fromLatin1(name)); }
    bool titleEndsWith(const char* phase) const { return form->windowTitle().endsWith(QString::fromLatin1(phase)); }
};

// The fixture on the link its test parameter names (simLinkOf(P)).
template <class P>
class SimulatorWindowWith : public SimulatorWindow, public ::testing::WithParamInterface<P> {
protected:
    TSimLink simLink() const override { return simLinkOf(this->GetParam()); }
};

using SimulatorWindowOnLink = SimulatorWindowWith<TSimLink>;
