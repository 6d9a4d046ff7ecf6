/*
 * Tests the main window TForm1 as built from TLinkOptions: menu captions, shortcuts and enabled
 * state at start, Timer3Timer switching menus as the parameter pages show and hide, and the TCP
 * link ignoring the connection settings action. A fixture routes ErrorReport messages into a list
 * and shows a window whose settings path lies in an empty temporary directory. Other tests build
 * their own windows to check that unreadable or pipe settings files are reported while defaults
 * are used, and that the strict frame end flag is read from and written back to the settings file.
 * The last test checks what ErrorReport::guard passes to the sink.
 */
#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "common/UnwrittenFifo.h"
#include "modbus/ModbusConnection.h"
#include "modbus/ModbusError.h"
#include "panel/widgets/LCD.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {
// Each test gets a fresh temporary directory, so R47Series.ini does not exist there when the
// window is built.
struct Form1Test : ::testing::Test {
    QTemporaryDir dir;
    QStringList reports;
    std::unique_ptr<TForm1> form;

    void SetUp() override
    {
        ErrorReport::setSink([this](const QString& m) { reports.append(m); });
        TLinkOptions options;
        options.mode = TLinkMode::Tcp;
        options.settingsPath = dir.filePath(QStringLiteral("R47Series.ini"));
        form = std::make_unique<TForm1>(options);
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        ErrorReport::setSink({});
    }
    // Returns null when no action has that object name.
    QAction* action(const char* name) const { return form->findChild<QAction*>(QString::fromLatin1(name)); }
};
} // namespace

TEST_F(Form1Test, MenuCaptionsShortcutsAndStartState)
{
    // One row per menu action: object name, expected caption, shortcut text (empty for none) and
    // enabled state at start.
    struct Item {
        const char* name;
        const char* caption;
        const char* shortcut;
        bool enabled;
    };
    const Item items[] = {
        {"Abrir1", "Abrir", "Ctrl+O", true},
        {"Salvar1", "Salvar", "Ctrl+S", false},
        {"Sair1", "Sair", "Alt+F4", true},
        {"Painel1", "R47 Pmo", "", true},
        {"R47Solvane1", "R47 Solvane", "", true},
        {"Instrumentos1", "Instrumentos", "", true},
        {"Parametrizao1", "Parametrização", "", true},
        {"Cadastrar1", "Cadastrar", "", true},
        {"Selecionar1", "Selecionar", "", true},
        {"Sobre1", "Config Conexâo", "", true},
        {"Conectar1", "Conectar", "", true},
        {"Sobre2", "Sobre...", "", true},
    };
    for (const Item& i : items) {
        // Names the action in any failure raised during this iteration.
        SCOPED_TRACE(i.name);
        QAction* a = action(i.name);
        // Stops the test at a missing action, before the null pointer would be used.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(i.caption));
        // An empty shortcut string in the table expects an action with no key sequence.
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(i.shortcut));
        EXPECT_EQ(a->isEnabled(), i.enabled);
    }
    EXPECT_TRUE(action("Instrumentos1")->isChecked());
    // Menus that nothing enables.
    EXPECT_FALSE(form->findChild<QMenu*>(QStringLiteral("Exibir1"))->menuAction()->isEnabled());
    EXPECT_FALSE(form->findChild<QMenu*>(QStringLiteral("Ajuda2"))->menuAction()->isEnabled());
    EXPECT_EQ(form->windowTitle(), "R47 Series - Controle Remoto - BETA (Off line)");
    EXPECT_FALSE(form->findChild<QTabWidget*>(QStringLiteral("tab1"))->isVisible());
    EXPECT_EQ(form->findChild<TLCD*>(QStringLiteral("LCD1"))->line1Txt().size(), 20);
}

// Timer3Timer is called directly instead of waiting for the timer, so the menus are checked right
// after each show or hide of tab1.
TEST_F(Form1Test, OpenParameterPagesSwitchTheMenusWithinATick)
{
    auto* tab1 = form->findChild<QTabWidget*>(QStringLiteral("tab1"));
    auto* comunic1 = form->findChild<QMenu*>(QStringLiteral("comunic1"));
    tab1->show();
    form->Timer3Timer();
    EXPECT_TRUE(action("Salvar1")->isEnabled());
    EXPECT_FALSE(action("Abrir1")->isEnabled());
    EXPECT_FALSE(action("Parametrizao1")->isEnabled());
    // While the parameter pages show, Salvar is on and Abrir, Parametrização and the comunic1 menu
    // are off; hiding them turns Salvar off and comunic1 back on.
    EXPECT_FALSE(comunic1->menuAction()->isEnabled());
    tab1->hide();
    form->Timer3Timer();
    EXPECT_FALSE(action("Salvar1")->isEnabled());
    EXPECT_TRUE(comunic1->menuAction()->isEnabled());
}

TEST_F(Form1Test, ConnectionSettingsDoNothingOnTheTcpLink)
{
    bool dialogShown = false;
    // Fires at 300 ms, inside the 500 ms wait below; it closes any modal dialog so one could not
    // block the test, and records that it came.
    QTimer::singleShot(300, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogShown = true;
            modal->close();
        }
    });
    // Sobre1 is the "Config Conexâo" action from the menu table, called here on a window built in
    // TCP mode.
    form->Sobre1Click();
    QTest::qWait(500);
    EXPECT_FALSE(dialogShown);
}

TEST_F(Form1Test, BadSettingsAreReportedAndDefaultsUsed)
{
    QFile file(dir.filePath(QStringLiteral("bad.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Porta holds a usable value and Baudrate does not, so the test can check that the bad key is
    // reported while the good one is still taken.
    file.write("[RS232]\nPorta=/dev/ttyUSB1\nBaudrate=nove\n");
    file.close();
    TLinkOptions options;
    options.settingsPath = file.fileName();
    TForm1 other(options);
    // The report may arrive after the constructor returns, so the test waits up to 2 s for the
    // first one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 2000));
    EXPECT_TRUE(reports[0].contains(QStringLiteral("Baudrate")));
    EXPECT_EQ(other.serialSettings().port, "/dev/ttyUSB1");
    // The port comes from the file, while baudRate holds 8 even though the file's entry could not
    // be read.
    EXPECT_EQ(other.serialSettings().baudRate, 8);
}

// A settings file that is a named pipe nobody writes into: the window comes
// up with its defaults and says why, instead of waiting on the pipe.
TEST_F(Form1Test, ASettingsFileThatIsAPipeIsReportedAndDoesNotHoldTheWindow)
{
    // A FIFO with no writer: a blocking open for reading would wait for one, and heldAReader shows
    // whether the window ever opened it.
    TUnwrittenFifo fifo(dir.filePath(QStringLiteral("pipe.ini")));
    ASSERT_TRUE(fifo.made());
    // Cleared so that reports[0] is this window's report and nothing left from the fixture's
    // window.
    reports.clear();
    TLinkOptions options;
    options.settingsPath = fifo.path();
    TForm1 other(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 2000));
    EXPECT_EQ(reports[0], QStringLiteral("Não foi possível ler %1: não é um arquivo comum (é um pipe)").arg(fifo.path()));
    // COM1 shows that nothing from the pipe was taken into the serial settings.
    EXPECT_EQ(other.serialSettings().port, "COM1");
    EXPECT_FALSE(fifo.heldAReader());
}

// Builds its own directory and window: the file sets the flag to 1, the window must read it as on,
// and after it is turned off and the window is gone the file must say 0.
TEST(Form1Settings, StrictFrameEndComesFromTheSettingsFileAndGoesBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("R47Series.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[RS232]\nFim de quadro so por silencio=1\n");
    }
    TLinkOptions options;
    options.mode = TLinkMode::Serial;
    options.settingsPath = path;
    {
        TForm1 form(options);
        EXPECT_TRUE(form.modbusConnection()->StrictFrameEnd());
        form.modbusConnection()->SetStrictFrameEnd(false);
        form.close();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Fim de quadro so por silencio=0"));
}

// An open failure from "Config Conexâo" reaches the general error report with
// the serial layer's detail: the device and the system's reason.
TEST(ErrorReport, SerialErrorsCarryTheirDetail)
{
    QStringList shown;
    ErrorReport::setSink([&](const QString& m) { shown.append(m); });
    // The message and the detail reach the sink joined by a newline; a plain std::runtime_error
    // gives only its what() text. Neither exception escapes guard.
    ErrorReport::guard([] { throw EModbusError("Could not open serial port", 2, "/dev/ttyUSB7: No such file or directory"); });
    ErrorReport::guard([] { throw std::runtime_error("plain"); });
    // Cleared before the check because the sink captures the local list shown.
    ErrorReport::setSink({});
    EXPECT_EQ(shown, QStringList({QStringLiteral("Could not open serial port\n/dev/ttyUSB7: No such file or directory"),
                                  QStringLiteral("plain")}));
}
