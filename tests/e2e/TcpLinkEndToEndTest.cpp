// The whole window against the simulated controller over loopback TCP, as a
// user would drive it: connect, watch the panel, press keys, disconnect.
#include "SimulatorWindow.h"
#include "panel/DisplayDecode.h"
#include "panel/widgets/FrontPanel.h"
#include "panel/widgets/LedIndicator.h"
#include "panel/PanelLayout.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

using TcpLinkEndToEnd = SimulatorWindow;

TEST_F(TcpLinkEndToEnd, ConnectsPollsAndShowsTheControllerState)
{
    start(port);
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
    for (const TLedSpec& led : TPanelLayout::leds())
        EXPECT_FALSE(form->findChild<TLedIndicator*>(QString::fromLatin1(led.name))->checked()) << led.name;
    // The panel stays in its off-line look, and a disconnect the user chose is not reported.
    EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("r47"))->isVisible());
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

TEST_F(TcpLinkEndToEnd, KeyWithTheLinkClosedSendsNothing)
{
    form = std::make_unique<TForm1>(options(port, false));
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
        controller.setModelNumber(712);
        int dialogs = 0;
        // Answer the dialog only after several status replies have arrived while it is open.
        QTimer answer;
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(lcd("LCD1")->line1Txt(), "  Digite sua senha  ");
            // Status replies went on being stored while the dialog was open.
            EXPECT_EQ(form->linkState().reg(32502), 777);
            QTest::keyClicks(box->findChild<QLineEdit*>(QStringLiteral("Edit1")), QString::fromLatin1(c.typed));
            box->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (box && box->objectName() == "AboutBox1" && !answer.isActive() && dialogs++ == 0) {
                controller.setModelNumber(777);
                answer.start(3000);
            }
        });
        watch.start(50);
        start(port);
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

// The parameter password step: asked only with a code at 32510 and the link
// open, and never twice at once however often the decode timer ticks.
TEST_F(TcpLinkEndToEnd, ParameterPasswordDialogIsShownOnceWhenACodeIsSet)
{
    int shown = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box->objectName() != "AboutBox")
            return;
        ++shown;
        form->Timer2Timer(); // a tick while the dialog is open
        QTest::keyClicks(box->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("trovamp"));
        box->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    });
    watch.start(50);

    form = std::make_unique<TForm1>(options(port, false));
    form->Timer2Timer(); // link closed: no dialog
    startOnLine();
    form->Timer2Timer(); // no code at 32510: no dialog
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(form->linkState().enteredCode, TLinkState::noCodeEntered);

    controller.setParameterPasswords("total", "parcial", "mestre");
    form->Conectar1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->linkState().linkOpen; }, waitMs));
    form->Conectar1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().parameterCode1() != 0; }, waitMs));
    form->Timer2Timer();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(form->linkState().enteredCode, 0); // the read-only text
}

TEST_F(TcpLinkEndToEnd, ClosingTheWindowWritesTheSettingsFile)
{
    start(port);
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
    // While the junk arrives nothing of it is taken for a reply.
    QTest::qWait(1100);
    ASSERT_TRUE(form->linkState().linkOpen);
    EXPECT_TRUE(titleEndsWith("(Conectando...)"));
    EXPECT_FALSE(form->linkState().liveBlock);
    for (std::size_t i = 1; i < form->linkState().image.size(); ++i)
        ASSERT_EQ(form->linkState().image[i], 0) << i;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->linkState().linkOpen; }, waitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(Off line)"); }, 3000));
    // The hang-up is the one thing reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 3000));
    ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("O gateway 127.0.0.1:%1 encerrou").arg(hostile.serverPort())))
        << reports[0].toStdString();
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

// A raw RTU gateway forwards every byte to its serial line: a key pressed while
// the status read is still unanswered waits until that read has its reply or its
// time-out, and never shares the wire with it.
TEST_F(TcpLinkEndToEnd, AKeyWaitsForTheReadInFlight)
{
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, 0));
    QTcpSocket* line = nullptr;
    QByteArray heard;
    QObject::connect(&gateway, &QTcpServer::newConnection, [&] {
        line = gateway.nextPendingConnection();
        QObject::connect(line, &QTcpSocket::readyRead, [&] { heard += line->readAll(); });
    });
    start(gateway.serverPort());
    // The status read leaves at once; the gateway holds it unanswered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 8; }, waitMs));
    const QByteArray status = heard;
    EXPECT_EQ(status.size(), 8);
    form->newtec(5);
    QTest::qWait(300);
    EXPECT_EQ(heard, status) << "the key waits for the read's reply or time-out";
    // After the read's one-second time-out the key goes, alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() > status.size(); }, waitMs));
    QTest::qWait(50);
    const QByteArray key = heard.mid(status.size(), 8);
    ASSERT_EQ(key.size(), 8);
    EXPECT_EQ(static_cast<std::uint8_t>(key[1]), 6) << "write single register";
    EXPECT_EQ((static_cast<std::uint8_t>(key[2]) << 8) | static_cast<std::uint8_t>(key[3]), 20108);
    EXPECT_EQ(heard.size(), status.size() + 8) << "nothing else left with it";
}
