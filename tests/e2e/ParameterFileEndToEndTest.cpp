// "Arquivo / Salvar" and "Arquivo / Abrir" through the window and its file
// dialogs, with and without a controller attached.
#include "FindNamed.h"
#include "DialogAnswerer.h"
#include "SimulatorWindow.h"
#include "common/UnwrittenFifo.h"

#include "params/page/ParameterPage.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Fixture for the file menu tests. Widgets are looked up by object name in the window, and file
// dialogs are answered by a timer that runs inside the dialog's modal loop.
struct ParameterFileEndToEnd : SimulatorWindow {
    template <class W = QWidget>
    W* get(const char* name) const
    {
        return findNamed<W>(*form, name);
    }
    bool pageOpen() const { return get("tab1")->isVisible(); }

    // Answers the next file dialog with `path` (or cancels it when empty) and
    // records the dialog's name.
    void answerFileDialog(const QString& path, QString* shown = nullptr)
    {
        // The answer has to be set up before Salvar1Click or Abrir1Click is called. The calls
        // below expect the dialog to be handled by the time they return.
        auto* poll = new QTimer(form.get()); // goes with the window if no dialog ever comes
        QObject::connect(poll, &QTimer::timeout, [poll, path, shown] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Polls every 50 ms and ignores every tick until a QFileDialog is the active modal
            // widget; any other modal widget is left alone.
            if (!dialog)
                return;
            // Stopped on the first dialog, so each call answers exactly one dialog.
            poll->stop();
            poll->deleteLater();
            if (shown)
                *shown = dialog->objectName();
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed into the name field, as a user would.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->setText(path);
            // Return accepts the typed name the same way the dialog's own button would.
            QTest::keyClick(name, Qt::Key_Return);
        });
        poll->start(50);
    }
    void openFile(const QString& path)
    {
        answerFileDialog(path);
        form->Abrir1Click();
    }
    QByteArray bytesOf(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(ParameterFileEndToEnd, SaveThenLoadGivesTheSamePage)
{
    startOnLine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return get<QAction>("Parametrizao1")->isEnabled(); }, waitMs));
    get<QAction>("Parametrizao1")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageOpen(); }, waitMs));
    get<QSpinBox>("maxrede")->setValue(321);
    get<QSpinBox>("tsc")->setValue(44);

    QString dialogName;
    // The name is given without an extension; the file is expected as "geral.Par", so the window
    // adds the extension.
    answerFileDialog(dir.filePath(QStringLiteral("geral")), &dialogName);
    form->Salvar1Click();
    EXPECT_EQ(dialogName, "SaveDialog1");
    const QByteArray saved = bytesOf(dir.filePath(QStringLiteral("geral.Par")));
    // A parameter file is 130 bytes. maxrede 321 is 0x0141, stored low byte first: byte 2 is 0x41
    // and byte 3 is 0x01.
    ASSERT_EQ(saved.size(), 130);
    EXPECT_EQ(static_cast<std::uint8_t>(saved[2]), 321 & 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(saved[3]), 321 >> 8);

    // A name that already ends in .par keeps it.
    answerFileDialog(dir.filePath(QStringLiteral("copia.par")));
    form->Salvar1Click();
    // The same page saved under another name gives identical bytes.
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("copia.par"))), saved);

    // Closing the page first means a page that is open afterwards can only have come from the
    // load. Clearing the writes means the check below covers only the load.
    form->parameterPage()->cancelButton()->click();
    ASSERT_FALSE(pageOpen());
    controller.clearWrites();
    openFile(dir.filePath(QStringLiteral("geral.Par")));
    ASSERT_TRUE(pageOpen());
    EXPECT_EQ(get<QSpinBox>("maxrede")->value(), 321);
    EXPECT_EQ(get<QSpinBox>("tsc")->value(), 44);
    EXPECT_TRUE(get<QPushButton>("Button4")->isEnabled());
    EXPECT_TRUE(controller.writes().empty()) << "loading talks to no controller";
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

TEST_F(ParameterFileEndToEnd, LoadingWithNoControllerOpensWithFullAccess)
{
    // Built and shown directly without startOnLine, so the window works without a connected
    // controller.
    form = std::make_unique<TForm1>(options(port, false));
    form->show();
    QByteArray bytes(130, '\0');
    bytes[0] = static_cast<char>(0xDC); // 220 V
    // Byte 1's high bit is not part of the value: read raw, 0x80DC would be 32988, but minrede
    // shows 220.
    bytes[1] = static_cast<char>(0x80); // with the protection bit
    QFile f(dir.filePath(QStringLiteral("antigo.PAR")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    openFile(f.fileName());
    ASSERT_TRUE(pageOpen());
    EXPECT_EQ(get<QSpinBox>("minrede")->value(), 220);
    EXPECT_TRUE(get("minrede")->isEnabled());
    EXPECT_TRUE(get<QPushButton>("Button4")->isEnabled());
    // No read-only message here, in contrast to the restricted-password case.
    EXPECT_TRUE(get<QLabel>("Panel4")->text().isEmpty());

    // "Ok" closes the page; with no link nothing leaves.
    form->parameterPage()->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pageOpen(); }, 3000));
    EXPECT_TRUE(controller.writes().empty());
}

TEST_F(ParameterFileEndToEnd, LoadingUnderTheRestrictedPasswordOpensReadOnly)
{
    // With a controller attached, a load asks for a password. The answer "restrito" matches the
    // second of the three passwords.
    controller.setParameterPasswords("total", "restrito", "mestre");
    startOnLine();
    QFile f(dir.filePath(QStringLiteral("geral.par")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(130, '\x05'));
    f.close();
    DialogAnswerer answers(QStringLiteral("restrito"));
    openFile(f.fileName());
    EXPECT_EQ(answers.shown, QStringList{"AboutBox"});
    ASSERT_TRUE(pageOpen());
    EXPECT_FALSE(get<QPushButton>("Button4")->isEnabled());
    EXPECT_EQ(get<QLabel>("Panel4")->text(), TParameterPage::readOnlyMessage);
    EXPECT_EQ(form->linkState().enteredCode, 0);
}

TEST_F(ParameterFileEndToEnd, AFileThatCannotBeUsedIsReportedAndChangesNothing)
{
    form = std::make_unique<TForm1>(options(port, false));
    form->show();
    QFile empty(dir.filePath(QStringLiteral("vazio.par")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile truncated(dir.filePath(QStringLiteral("curto.par")));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // 60 bytes, short of the 130 a parameter file has.
    truncated.write(QByteArray(60, '\x07'));
    truncated.close();
    // Snapshot used to show that a failed load leaves the parameter copy untouched.
    const auto before = form->linkState().parameterCopy;
    for (const char* name : {"vazio.par", "curto.par"}) {
        reports.clear();
        openFile(dir.filePath(QString::fromLatin1(name)));
        ASSERT_EQ(reports.size(), 1) << name;
        EXPECT_TRUE(reports[0].contains(QString::fromLatin1(name))) << reports[0].toStdString();
        EXPECT_FALSE(pageOpen());
        EXPECT_EQ(form->linkState().parameterCopy, before);
    }
    // A named pipe nobody writes into: refused at once by what it is, with its
    // full path, and the window goes on (a guard lets a blocked reader go).
    TUnwrittenFifo fifo(dir.filePath(QStringLiteral("pipe.par")));
    ASSERT_TRUE(fifo.made());
    reports.clear();
    openFile(fifo.path());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0],
              QStringLiteral("Não foi possível abrir o arquivo %1: não é um arquivo comum (é um pipe).").arg(fifo.path()));
    // After the refusal, no reader is still held open on the pipe.
    EXPECT_FALSE(fifo.heldAReader());
    EXPECT_FALSE(pageOpen());
    EXPECT_EQ(form->linkState().parameterCopy, before);
    // A cancelled dialog loads nothing and says nothing.
    reports.clear();
    // An empty path makes the answerer reject the dialog.
    answerFileDialog(QString());
    form->Abrir1Click();
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_FALSE(pageOpen());
}

TEST_F(ParameterFileEndToEnd, OpenDialogListsParameterFilesInAnyLetterCase)
{
    form = std::make_unique<TForm1>(options(port, false));
    form->show();
    for (const char* name : {"a.par", "b.PAR", "c.Par", "d.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(130, '\0'));
    }
    QStringList listed;
    auto* poll = new QTimer(form.get());
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The dialog may open in another directory; it is moved to the test directory, and the
        // listing is read on a later tick.
        if (dialog->directory().absolutePath() != QDir(dir.path()).absolutePath()) {
            dialog->setDirectory(dir.path());
            return;
        }
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        if (!view || !view->model())
            return;
        const QModelIndex root = view->rootIndex();
        listed.clear();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            listed.append(view->model()->index(r, 0, root).data().toString());
        // The list view's model fills in over several ticks, so the dialog is kept open until at
        // least the three parameter files are listed. The sorted comparison then fails if "d.txt"
        // also shows.
        if (listed.size() < 3)
            return;
        poll->stop();
        poll->deleteLater();
        dialog->reject();
    });
    poll->start(50);
    form->Abrir1Click();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"a.par", "b.PAR", "c.Par"}));
}
