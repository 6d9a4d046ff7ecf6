// The window on the serial link: our Modbus master on a real pseudo-terminal,
// the simulated controller on its other end.
#include "SimulatorWindow.h"

#include "config/IniFile.h"
#include "link/ControllerRegisters.h"
#include "panel/DisplayDecode.h"
#include "panel/PanelLayout.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QStatusBar>
#include <QPushButton>
#include <QTimer>

namespace {
struct SerialLinkEndToEnd : SimulatorWindow {
    TSimLink simLink() const override { return TSimLink::rtu; }

    // Answers the next modal dialog: records its caption, optionally sets the
    // port, then presses the named button.
    QString statusWhileDialog; // the window's status bar while the dialog was open

    void answerNextDialog(QString* caption, const char* button, const QString& port = {})
    {
        QTimer::singleShot(300, [=, this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            *caption = dialog->windowTitle();
            statusWhileDialog = form->statusBar()->currentMessage();
            if (!port.isEmpty())
                dialog->findChild<QComboBox*>(QStringLiteral("PortComboBox"))->setEditText(port);
            dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
    }
};
} // namespace

TEST_F(SerialLinkEndToEnd, PollsTheControllerAndFollowsItsModel)
{
    controller.setModelCode(4);
    start(pty->slavePath(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(On line)") && form->linkState().liveBlock; }, waitMs))
        << form->windowTitle().toStdString() << reports.join(u'\n').toStdString();
    // Model code 4 in the serial status block switched the panel to the R47 Solvane layout.
    EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("Image13"))->isVisible());
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("Panel2"))->geometry(),
              TPanelLayout::geometry(TPanelVariant::Solvane).displayFrame);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return lcd("LCD2")->line1Txt() == TDisplayDecode::stateText(controller.reg(32147), controller.reg(32130));
    }, waitMs));

    // A key goes out as a write-single request through the serial client.
    form->newtec(9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.lastKeyCode() == 9; }, waitMs));

    form->Conectar1Click();
    EXPECT_FALSE(form->linkState().linkOpen); // the close runs the link-closed steps at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(Off line)"); }, 3000));
    EXPECT_EQ(form->linkState().reg(32147), 0);

    // The port named for this run does not replace the settings file's.
    form->close();
    TIniFile file(dir.filePath(QStringLiteral("R47Series.ini")));
    ASSERT_TRUE(file.load());
    EXPECT_EQ(file.readString("RS232", "Porta", {}), "COM1");
}

TEST_F(SerialLinkEndToEnd, PortThatWillNotOpenAsksForSettingsThenReports)
{
    const QString missing = dir.filePath(QStringLiteral("no-such-tty"));
    start(missing, false);

    // Cancelling the settings dialog leaves the link closed without a message.
    QString caption;
    answerNextDialog(&caption, "CancelButton");
    form->Conectar1Click();
    EXPECT_EQ(caption, QString::fromUtf8("Configurações Modbus"));
    EXPECT_FALSE(form->linkState().linkOpen);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    // While the dialog was open the status bar said which device and why.
    EXPECT_EQ(statusWhileDialog, missing + QString::fromUtf8(": porta inexistente (adaptador desconectado ou nome errado)"));
    EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());

    // Confirming a port that still fails gives the message, with the device and the reason.
    answerNextDialog(&caption, "OKButton");
    form->Conectar1Click();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], QString::fromUtf8("Porta selecionada não pode ser aberta.\n") + missing +
                              QString::fromUtf8(": porta inexistente (adaptador desconectado ou nome errado)"));

    // A file that is no serial device is named as such.
    const QString plain = dir.filePath(QStringLiteral("plain-file"));
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    reports.clear();
    answerNextDialog(&caption, "OKButton", plain);
    form->Conectar1Click();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], QString::fromUtf8("Porta selecionada não pode ser aberta.\n") + plain +
                              QString::fromUtf8(": não é uma porta serial"));

    // Confirming with the right port connects.
    reports.clear();
    answerNextDialog(&caption, "OKButton", pty->slavePath());
    form->Conectar1Click();
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(On line)"); }, waitMs));
}

TEST_F(SerialLinkEndToEnd, SilentControllerDoesNotPileUpRequests)
{
    controller.faults().noReply = true;
    start(pty->slavePath(), false);
    // Each unanswered read now takes three receive time-outs, far longer than a poll step.
    form->modbusConnection()->SetMaxRetries(3);
    form->Conectar1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().linkOpen; }, waitMs));
    QTest::qWait(6500);
    EXPECT_LT(form->modbusConnection()->queuedTransactionCount(), TForm1::maxQueuedPolls + 1);
    // A controller that never answered is not left "Conectando..." without a word.
    EXPECT_TRUE(titleEndsWith("(Sem resposta)")) << form->windowTitle().toStdString();
    EXPECT_TRUE(form->linkState().linkOpen);
}

// Two windows on one port: the second is refused while the first holds the
// line, even as root, and is told which program holds it; the first polls on.
TEST_F(SerialLinkEndToEnd, APortInUseIsRefusedWithItsHolderNamed)
{
    start(pty->slavePath(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(On line)"); }, waitMs))
        << form->windowTitle().toStdString() << reports.join(u'\n').toStdString();
    TLinkOptions secondOptions = serialOptions(pty->slavePath(), false);
    secondOptions.settingsPath = dir.filePath(QStringLiteral("second.ini"));
    TForm1 second(secondOptions);
    second.show();
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString holder = QStringLiteral("%1: a porta está em uso pelo %2 (pid %3)")
                               .arg(pty->slavePath(), QString::fromUtf8(comm.readAll()).trimmed())
                               .arg(QCoreApplication::applicationPid());
    QString caption;
    QString statusOfSecond;
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        caption = dialog->windowTitle();
        statusOfSecond = second.statusBar()->currentMessage();
        dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    });
    second.Conectar1Click();
    EXPECT_EQ(caption, QString::fromUtf8("Configurações Modbus"));
    EXPECT_EQ(statusOfSecond, holder);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], QString::fromUtf8("Porta selecionada não pode ser aberta.\n") + holder);
    EXPECT_FALSE(second.linkState().linkOpen);
    // The first window kept its line: its next live block still arrives.
    pty->clock().stop(); // the model stands still, so the value below is the test's own
    controller.setReg(32147, 0x0102);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().reg(32147) == 0x0102; }, waitMs));
    EXPECT_TRUE(titleEndsWith("(On line)"));
}
