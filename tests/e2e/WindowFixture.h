/*
 * A test fixture that starts a simulated controller behind a TCP server on loopback and opens the
 * main window against it, with every error report collected in reports instead of shown. SetUp
 * must run before start or startOnLine, because both read the server's port.
 */
#pragma once
// The main window on the TCP link, wired to an in-process simulated controller
// over loopback, with the error report captured instead of shown.
#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "panel/widgets/LCD.h"
#include "sim/SimController.h"
#include "sim/SimTcpServer.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

class WindowFixture : public ::testing::Test {
protected:
    // The longest any wait in these tests polls for a condition, in milliseconds.
    static constexpr int waitMs = 15000;

    QTemporaryDir dir;
    QStringList reports;
    TSimController controller;
    std::unique_ptr<TSimTcpServer> server;
    std::unique_ptr<TForm1> form;

    void SetUp() override
    {
        ErrorReport::setSink([this](const QString& m) { reports.append(m); });
        server = std::make_unique<TSimTcpServer>(controller);
        // Port 0 lets the system pick a free port; serverPort() later tells the window which one
        // it got.
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
    }
    void TearDown() override
    {
        // The form goes first, so anything it reports while closing still reaches reports through
        // the sink that holds this.
        form.reset();
        ErrorReport::setSink({});
    }
    TLinkOptions options(quint16 port, bool connect) const
    {
        TLinkOptions o;
        o.mode = TLinkMode::Tcp;
        o.tcpHost = QStringLiteral("127.0.0.1");
        o.tcpPort = port;
        o.connectAtStart = connect;
        // The settings file lives in the temporary directory, so each test starts without saved
        // settings and leaves none behind.
        o.settingsPath = dir.filePath(QStringLiteral("R47Series.ini"));
        return o;
    }
    void start(quint16 port)
    {
        form = std::make_unique<TForm1>(options(port, true));
        form->show();
    }
    // Connected to the simulated controller with live values on the panel.
    void startOnLine()
    {
        start(server->serverPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().liveBlock && titleEndsWith("(On line)"); }, waitMs));
    }
    TLCD* lcd(const char* name) const { return form->findChild<TLCD*>(QString::fromLatin1(name)); }
    bool titleEndsWith(const char* phase) const { return form->windowTitle().endsWith(QString::fromLatin1(phase)); }
};
