// The registry in the window: the "Geradores" menu, the units panel named
// after the registered units, and "Conectar" on a unit of a gateway that
// fronts several, against simulated controllers behind one TCP port.
#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "config/IniFile.h"
#include "config/SerialSettings.h"
#include "modbus/ModbusConnection.h"
#include "common/TestFiles.h"
#include "fleet/MemoryPasswordVault.h"
#include "fleet/RegistryModel.h"
#include "fleet/widgets/RegistryPage.h"
#include "link/FrameEvent.h"
#include "panel/widgets/GeneratorUnitsPanel.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"
#include "sim/SimTcpServer.h"

#include <QAction>
#include <QHostAddress>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
// Upper bound for each wait in these tests; a passing wait returns as soon as its condition holds.
constexpr int registryWaitMs = 10000;

// Keeps the registry path R47Geradores.json beside R47Series.ini in a fresh temporary directory.
// SetUp only installs the report sink, so each test writes its registry file first and then calls
// start() or builds its own window.
class RegistryWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString registryPath = dir.filePath(QStringLiteral("R47Geradores.json"));
    QStringList reports;
    std::unique_ptr<TForm1> form;

    void SetUp() override { ErrorReport::setSink([this](const QString& m) { reports.append(m); }); }
    void TearDown() override
    {
        // The window goes before the sink, so reports raised while it closes still reach reports.
        form.reset();
        ErrorReport::setSink({});
    }
    // The window on a gateway address where nothing listens: only a chosen unit's link can answer.
    void start()
    {
        TLinkOptions o;
        o.mode = TLinkMode::Tcp;
        o.tcpHost = QStringLiteral("127.0.0.1");
        o.tcpPort = 9;
        o.settingsPath = dir.filePath(QStringLiteral("R47Series.ini"));
        form = std::make_unique<TForm1>(o);
        form->setPasswordVault(std::make_unique<TMemoryPasswordVault>());
        form->show();
        // Runs pending events once so that work the window posts at start has run before the test
        // inspects it.
        QCoreApplication::processEvents();
    }
    QAction* action(const char* name) const { return form->findChild<QAction*>(QString::fromLatin1(name)); }
    // Looked up by object name on each call; callers use it once the window exists.
    TGeneratorUnitsPanel* panel() const { return form->findChild<TGeneratorUnitsPanel*>(QStringLiteral("Panel5")); }
    // A button of the units panel or of the registry page (the password dialogs have a "Button2" too).
    QPushButton* button(const char* name) const
    {
        const QString objectName = QString::fromLatin1(name);
        // The units panel is searched first, then the registry page, so a name present on the
        // panel resolves there; panel() must be non-null and TabSheet3 must exist, or this
        // dereferences null.
        if (auto* b = panel()->findChild<QPushButton*>(objectName))
            return b;
        return form->findChild<QWidget*>(QStringLiteral("TabSheet3"))->findChild<QPushButton*>(objectName);
    }
};

// With no registry file, both registry actions are on and nothing is reported.
TEST_F(RegistryWindow, WithoutUnitsThePanelKeepsItsCaptionsAndTheRegistryPageOpens)
{
    start();
    ASSERT_TRUE(action("Cadastrar1")->isEnabled());
    ASSERT_TRUE(action("Selecionar1")->isEnabled());
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();

    action("Selecionar1")->trigger();
    ASSERT_TRUE(panel()->isVisible());
    // Units from 1 up to 100 keep their default captions from unitCaption while the registry is
    // empty.
    for (int n : {1, 17, 18, 100}) {
        EXPECT_TRUE(panel()->unit(n)->isVisible()) << n;
        EXPECT_EQ(panel()->unit(n)->text(), TGeneratorUnitsPanel::unitCaption(n)) << n;
    }
    // Selecionar1 toggles the panel, so a second trigger hides it again.
    action("Selecionar1")->trigger();
    EXPECT_FALSE(panel()->isVisible());

    auto* tab1 = form->findChild<QTabWidget*>(QStringLiteral("tab1"));
    action("Cadastrar1")->trigger();
    ASSERT_TRUE(tab1->isVisible());
    EXPECT_EQ(tab1->currentWidget()->objectName(), QStringLiteral("TabSheet3"));
    // Timer3Timer is called by hand so the menu state reflects the open registry page at once.
    form->Timer3Timer();
    // Nothing to save as a parameter file, and no second page over this one.
    EXPECT_FALSE(action("Salvar1")->isEnabled());
    EXPECT_FALSE(action("Cadastrar1")->isEnabled());
    // Nothing was saved on the page, so closing it leaves no registry file behind.
    button("Button8")->click();
    EXPECT_FALSE(tab1->isVisible());
    EXPECT_FALSE(QFileInfo::exists(registryPath));
}

TEST_F(RegistryWindow, UnitsSavedOnThePageNameThePanelsButtons)
{
    start();
    action("Cadastrar1")->trigger();
    auto* page = form->findChild<TRegistryPage*>(QStringLiteral("TabSheet3"));
    ASSERT_NE(page, nullptr);
    button("Button9")->click();
    // Two rows are added; row 0 only gets a name and row 1 only a unit address of 7.
    page->addUnit();
    page->addUnit();
    TRegistryModel& model = page->model();
    ASSERT_TRUE(model.setData(model.index(0, TRegistryModel::nameColumn), QStringLiteral("Hospital Norte")));
    ASSERT_TRUE(model.setData(model.index(1, TRegistryModel::unitColumn), QStringLiteral("7")));
    // After Button7 the window's registry holds both units and the file on disk contains the new
    // name.
    button("Button7")->click();
    ASSERT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    EXPECT_EQ(form->unitRegistry().units().size(), 2u);
    EXPECT_TRUE(readFile(registryPath).contains("Hospital Norte"));

    action("Selecionar1")->trigger();
    EXPECT_EQ(panel()->unit(1)->text(), QStringLiteral("Hospital Norte"));
    // Row 1 was given no name here, so its button is compared with whatever name the model holds
    // for it.
    EXPECT_EQ(panel()->unit(2)->text(), model.unit(1).name);
    EXPECT_TRUE(panel()->unit(2)->isVisible());
    // Once units exist, only their buttons stay visible: two units leave unit 3 and unit 100
    // hidden.
    EXPECT_FALSE(panel()->unit(3)->isVisible());
    EXPECT_FALSE(panel()->unit(100)->isVisible());
}

TEST_F(RegistryWindow, ADamagedRegistryIsReportedOnceAndLeftAsItIs)
{
    // Valid JSON that the window must still refuse; the exact bytes are kept to compare with the
    // file after the window has gone.
    const QByteArray damaged = R"({"version": 1, "units": [{"name": "A", "link": "tcp://127.0.0.1:5905", "unit": 900}]})";
    writeFile(registryPath, damaged);
    start();
    // A short wait lets any report posted during start-up arrive before it is counted.
    QTest::qWait(20);
    ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral("R47Geradores.json"))) << reports[0].toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->unitRegistry().units().empty());

    // Still shown as today, and closing the window writes nothing over it.
    action("Selecionar1")->trigger();
    // The refused registry leaves the panel on its default captions.
    EXPECT_EQ(panel()->unit(2)->text(), TGeneratorUnitsPanel::unitCaption(2));
    form->close();
    form.reset();
    // Same bytes after close and destruction, and still a single report, so neither shutdown nor
    // saving touched the file.
    EXPECT_EQ(readFile(registryPath), damaged);
    EXPECT_EQ(reports.size(), 1);
}

// Two controllers behind one gateway port: the unit chosen in the panel is the
// one polled and shown, and every request carries its address.
TEST_F(RegistryWindow, ConectarOnAUnitPollsThatUnitOfTheGateway)
{
    // Two controllers behind one port: unit 3 gets model code 2 and unit 17 model code 4, so the
    // model name the window shows tells which one it polled.
    TSimLine line;
    TSimController* pmo = line.addUnit(3);
    TSimController* solvane = line.addUnit(17);
    ASSERT_TRUE(pmo && solvane);
    pmo->setModelCode(2);
    solvane->setModelCode(4);
    TSimTcpServer server(line);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString gateway = QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort());
    writeFile(registryPath, QStringLiteral(R"({"version": 1, "units": [
        {"name": "Poço 3", "link": "%1", "unit": 3},
        {"name": "Torre 17", "link": "%1", "unit": 17}]})")
                                .arg(gateway)
                                .toUtf8());
    start();
    ASSERT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    std::vector<std::uint8_t> addressed;
    // Records the first byte of every sent frame, which the checks below compare with the chosen
    // unit's address.
    form->frames().subscribe([&](const TFrameEvent& e) {
        if (e.kind == TFrameKind::sent && !e.bytes.empty())
            addressed.push_back(e.bytes.front());
    });

    action("Selecionar1")->trigger();
    EXPECT_EQ(panel()->unit(1)->text(), QStringLiteral("Poço 3"));
    EXPECT_EQ(panel()->unit(2)->text(), QStringLiteral("Torre 17"));
    // Clicks inside the second button, Torre 17, before Button2 connects it and hides the panel.
    QTest::mouseClick(panel()->unit(2), Qt::LeftButton, {}, QPoint(8, 8));
    button("Button2")->click();
    EXPECT_FALSE(panel()->isVisible());

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->linkState().liveBlock && form->windowTitle().endsWith(QStringLiteral("(On line)")); },
        registryWaitMs))
        << form->windowTitle().toStdString() << " " << reports.join(u'\n').toStdString();
    // Unit 17's model, not unit 3's, is the panel's.
    EXPECT_EQ(form->modelName(), QStringLiteral("R47 Solvane"));
    // A non-empty capture is required first, since all_of on an empty range would pass with
    // nothing sent.
    ASSERT_FALSE(addressed.empty());
    EXPECT_TRUE(std::all_of(addressed.begin(), addressed.end(), [](std::uint8_t a) { return a == 17; }));
    ASSERT_TRUE(form->chosenUnit());
    EXPECT_EQ(form->chosenUnit()->name, QStringLiteral("Torre 17"));
    auto* label = form->findChild<QLabel*>(QStringLiteral("unitLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Unidade: Torre 17 (endereço 17)"));

    // The other unit, chosen while connected: the link moves over to it.
    addressed.clear();
    action("Selecionar1")->trigger();
    QTest::mouseClick(panel()->unit(1), Qt::LeftButton, {}, QPoint(8, 8));
    button("Button2")->click();
    // The model name changes first; the wait for liveBlock then makes sure the new unit has
    // answered as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->modelName() == QStringLiteral("R47 PMO"); }, registryWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().liveBlock; }, registryWaitMs));
    ASSERT_FALSE(addressed.empty());
    EXPECT_TRUE(std::all_of(addressed.begin(), addressed.end(), [](std::uint8_t a) { return a == 3; }));
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}
} // namespace

namespace {
// The keyring's password answers the controller for the technician when it is
// the one asked for; a stale one is never sent, and the dialog asks instead.
class RememberedPassword : public RegistryWindow, public ::testing::WithParamInterface<bool> {};

// Runs once with the vault holding the controller's password and once with a different one.
TEST_P(RememberedPassword, AnswersOnlyWhenItIsTheOneAsked)
{
    const bool right = GetParam();
    TSimLine line;
    TSimController* unit = line.addUnit(5);
    ASSERT_TRUE(unit);
    unit->setCommunicationPassword("abc");
    TSimTcpServer server(line);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    writeFile(registryPath, QStringLiteral(R"({"version": 1, "units": [{"name": "Guarita", "link": "tcp://127.0.0.1:%1", "unit": 5}]})")
                                .arg(server.serverPort())
                                .toUtf8());
    start();
    auto vault = std::make_unique<TMemoryPasswordVault>();
    // The vault entry is keyed by the registry name Guarita and is installed after start(), in
    // place of the vault start() set.
    vault->write(QStringLiteral("Guarita"), right ? QStringLiteral("abc") : QStringLiteral("velha"), {});
    form->setPasswordVault(std::move(vault));

    QWidget* prompt = nullptr;
    // Polls every 20 ms for a modal dialog; the first one is stored in prompt and answered with
    // abc, or closed when it has no OKButton. Later dialogs are left alone because prompt is
    // already set.
    QTimer watch;
    // The dialog, if it comes, is answered with the right password by hand.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && !prompt) {
            prompt = modal;
            if (auto* edit = modal->findChild<QLineEdit*>())
                edit->setText(QStringLiteral("abc"));
            if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("OKButton")))
                ok->click();
            else
                modal->close();
        }
    });
    watch.start(20);
    action("Selecionar1")->trigger();
    QTest::mouseClick(panel()->unit(1), Qt::LeftButton, {}, QPoint(8, 8));
    button("Button2")->click();
    // Waits for either outcome, an accepted password or a dialog; the branches below then check
    // which one happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().passwordAccepted || prompt; }, registryWaitMs))
        << reports.join(u'\n').toStdString();
    if (right) {
        EXPECT_TRUE(form->linkState().passwordAccepted);
        EXPECT_EQ(prompt, nullptr) << "the keyring's password was right: nobody should be asked";
    } else {
        // In the stale case only the dialog's arrival is checked, whatever happens after it is
        // answered.
        EXPECT_NE(prompt, nullptr) << "a stale password must not be sent in the technician's place";
    }
}
// ::testing::Bool() runs the test with true and with false.
INSTANTIATE_TEST_SUITE_P(KeptOrStale, RememberedPassword, ::testing::Bool());
} // namespace

namespace {
// A serial unit of the registry brings its own line for the run: the settings
// file keeps its port and speed when the window closes.
TEST_F(RegistryWindow, ASerialUnitsLineIsNotWrittenToTheSettingsFile)
{
    TSimLine line;
    line.addUnit(4);
    // Serves the line on a pseudo-terminal whose slave path the registry entry then uses as its
    // serial port.
    TSimPtyServer pty(line);
    ASSERT_TRUE(pty.open()) << pty.errorString().toStdString();
    const QString settings = dir.filePath(QStringLiteral("R47Series.ini"));
    // The settings file starts with /dev/ttyS7 at 19200 so a change is visible after the run.
    TSerialSettings before;
    before.port = QStringLiteral("/dev/ttyS7");
    before.baudRate = br19200;
    {
        TIniFile file(settings);
        before.write(file);
        ASSERT_TRUE(file.save());
    }
    writeFile(registryPath, QStringLiteral(R"({"version": 1, "units": [{"name": "Bomba 4", "link": "serial:%1?baud=9600", "unit": 4}]})")
                                .arg(pty.slavePath())
                                .toUtf8());
    // Built by hand instead of through start() because this window must be in Serial mode on the
    // prepared settings file.
    TLinkOptions o;
    o.mode = TLinkMode::Serial;
    o.settingsPath = settings;
    form = std::make_unique<TForm1>(o);
    form->setPasswordVault(std::make_unique<TMemoryPasswordVault>());
    form->show();
    QCoreApplication::processEvents();
    action("Selecionar1")->trigger();
    QTest::mouseClick(panel()->unit(1), Qt::LeftButton, {}, QPoint(8, 8));
    button("Button2")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().liveBlock; }, registryWaitMs))
        << form->windowTitle().toStdString() << " " << reports.join(u'\n').toStdString();
    // While connected, the link runs at the registry entry's 9600, not at the settings file's
    // 19200.
    EXPECT_EQ(form->modbusConnection()->BaudRate(), br9600);
    form->close();
    form.reset();
    TIniFile after(settings);
    ASSERT_TRUE(after.load());
    // After close and destruction the file reads back equal to what was written before the run.
    EXPECT_EQ(TSerialSettings::read(after, nullptr), before);
}
} // namespace
