// The whole window against the simulated controller over loopback TCP, as a
// user would drive it: connect, watch the panel, press keys, disconnect.
#include "WindowFixture.h"
#include "panel/DisplayDecode.h"
#include "panel/FrontPanel.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

using TcpLinkEndToEnd = WindowFixture;

TEST_F(TcpLinkEndToEnd, ConnectsPollsAndShowsTheControllerState)
{
    start(server->serverPort());
    EXPECT_TRUE(titleEndsWith("(Off line)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(On line)"); }, waitMs)) << form->windowTitle().toStdString();
    EXPECT_TRUE(form->linkState().passwordAccepted);

    // Page 1 shows the simulated state code's text on the second line.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QString expected = TDisplayDecode::stateText(controller.reg(32147), controller.reg(32130));
        return form->linkState().liveBlock && lcd("LCD2")->line1Txt() == expected;
    }, waitMs)) << lcd("LCD2")->line1Txt().toStdString();
    EXPECT_EQ(form->linkState().reg(32501), controller.reg(32501));
    // The clock of page 1 follows the controller's.
    EXPECT_TRUE(lcd("LCD1")->line1Txt().contains(u':'));

    // The next page key redraws the display with page 2's header.
    form->Image5Click();
    EXPECT_EQ(lcd("LCD1")->line1Txt(), "V Rede R-S  S-T  T-R");

    // A panel key reaches the controller's key-code register.
    form->newtec(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.lastKeyCode() == 5; }, waitMs));

    // Disconnect from the menu: off line, idle lines, the image cleared but for 32100.
    form->Conectar1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->linkState().linkOpen; }, waitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(Off line)"); }, 3000));
    EXPECT_EQ(lcd("LCD1")->line1Txt(), TFrontPanel::idleLine1);
    EXPECT_EQ(lcd("LCD2")->line1Txt(), TFrontPanel::idleLine2);
    EXPECT_EQ(form->linkState().reg(32147), 0);
    EXPECT_EQ(form->findChild<QAction*>(QStringLiteral("Conectar1"))->text(), "Conectar");
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

TEST_F(TcpLinkEndToEnd, KeyWithTheLinkClosedSendsNothing)
{
    form = std::make_unique<TForm1>(options(server->serverPort(), false));
    form->newtec(3);
    QTest::qWait(300);
    EXPECT_EQ(controller.lastKeyCode(), -1);
    EXPECT_TRUE(controller.writes().empty());
}

TEST_F(TcpLinkEndToEnd, RepliesSplitIntoSegmentsStillReachThePanel)
{
    controller.faults().splitSegments = 4;
    startOnLine();
    EXPECT_EQ(form->linkState().reg(32501), controller.reg(32501));
}

// The remote-access password dialog, answered as a user would.
TEST_F(TcpLinkEndToEnd, CommunicationPasswordIsAskedOnceAndEnforced)
{
    controller.setCommunicationPassword("segredo");
    struct Case {
        const char* typed;
        const char* button;
        bool onLine;
        bool notice;
    };
    const Case cases[] = {
        {"segredo", "OKButton", true, false},
        {"SEGREDO", "OKButton", false, true},
        {"", "Button2", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.button);
        reports.clear();
        int dialogs = 0;
        // Answer the dialog only after several status replies have arrived while it is open.
        QTimer answer;
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(lcd("LCD1")->line1Txt(), "  Digite sua senha  ");
            QTest::keyClicks(box->findChild<QLineEdit*>(QStringLiteral("Edit1")), QString::fromLatin1(c.typed));
            box->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (box && box->objectName() == "AboutBox1" && !answer.isActive() && dialogs++ == 0)
                answer.start(3000);
        });
        watch.start(50);
        start(server->serverPort());
        if (c.onLine) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(On line)") && form->linkState().liveBlock; }, waitMs));
            EXPECT_TRUE(form->linkState().passwordAccepted);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs > 0 && !form->linkState().linkOpen; }, waitMs));
            ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(Off line)"); }, 3000));
        }
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(reports, c.notice ? QStringList{QString::fromUtf8("Senha diferente da solicitada pelo controlador.")}
                                    : QStringList{});
        form.reset();
    }
}

TEST_F(TcpLinkEndToEnd, ClosingTheWindowWritesTheSettingsFile)
{
    start(server->serverPort());
    form->close();
    QFile file(dir.filePath(QStringLiteral("R47Series.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[RS232]\nPorta=COM1\nBaudrate=8\nParidade=0\nControle de fluxo=0\n"));
}

// A gateway that sends garbage, an oversized flood and half a frame, then hangs up.
TEST_F(TcpLinkEndToEnd, HostileGatewayClosesTheLinkCleanly)
{
    QTcpServer hostile;
    ASSERT_TRUE(hostile.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&hostile, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = hostile.nextPendingConnection();
        QByteArray junk(200000, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = static_cast<char>((i * 131) ^ (i >> 3));
        peer->write(junk);
        // A status reply header promising more bytes than ever come.
        peer->write(QByteArray::fromHex("01031a0002"));
        peer->flush();
        QTimer::singleShot(1500, peer, [peer] { peer->disconnectFromHost(); });
    });
    start(hostile.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().linkOpen; }, waitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->linkState().linkOpen; }, waitMs));
    EXPECT_FALSE(form->linkState().liveBlock && form->linkState().passwordAccepted);
    for (std::size_t i = 1; i < form->linkState().image.size(); ++i)
        ASSERT_EQ(form->linkState().image[i], 0) << i;
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(Off line)"); }, 3000));
}

TEST_F(TcpLinkEndToEnd, RefusedConnectionIsReportedAndLeavesTheWindowOffLine)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    start(closedPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, waitMs));
    EXPECT_TRUE(reports.first().contains(QString::number(closedPort)));
    EXPECT_FALSE(form->linkState().linkOpen);
}
