#include "fleet/widgets/RegistryPage.h"

#include "common/TestFiles.h"
#include "fleet/MemoryPasswordVault.h"
#include "fleet/RegistryModel.h"
#include "fleet/UnitPasswords.h"
#include "fleet/UnitRegistry.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
const QByteArray twoUnits = R"({"version": 1, "units": [
    {"name": "Hospital Norte", "link": "tcp://127.0.0.1:5905", "unit": 1},
    {"name": "Torre 3", "link": "serial:/dev/ttyUSB0?baud=19200&parity=N&framing=rtu", "unit": 7, "rack": "A2"}]})";

class RegistryPageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("R47Geradores.json"));
    TUnitRegistry registry;
    TMemoryPasswordVault vault;
    TUnitPasswords passwords{vault};
    std::unique_ptr<TRegistryPage> page;
    QStringList notices;

    void open(const QByteArray& file)
    {
        if (!file.isEmpty())
            writeFile(path, file);
        registry.load(path);
        page = std::make_unique<TRegistryPage>(registry, path, passwords);
        page->notice = [this](const QString& text) { notices.append(text); };
        page->show();
    }
    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(QString::fromLatin1(name)); }
    TRegistryModel& model() const { return page->model(); }
    void setCell(int row, int column, const QString& text)
    {
        ASSERT_TRUE(model().setData(model().index(row, column), text));
    }
    // The registry as a fresh start would read it from the file.
    std::vector<TRegistryUnit> onDisk() const
    {
        TUnitRegistry fresh;
        EXPECT_TRUE(fresh.load(path).ok());
        return fresh.units();
    }
};

TEST_F(RegistryPageTest, TheGridListsTheUnitsReadOnlyUntilEditar)
{
    open(twoUnits);
    auto* grid = page->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->geometry(), QRect(0, 0, 937, 633));
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(1, TRegistryModel::nameColumn).data().toString(), QStringLiteral("Torre 3"));
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(model().setData(model().index(0, TRegistryModel::nameColumn), QStringLiteral("X")));
    EXPECT_FALSE(button("addButton")->isEnabled());

    button("Button9")->click();
    EXPECT_FALSE(button("Button9")->isEnabled());
    EXPECT_NE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(button("addButton")->isEnabled());
    EXPECT_TRUE(button("importButton")->isEnabled());
}

TEST_F(RegistryPageTest, OkSavesTheEditAndKeepsWhatThisVersionDoesNotKnow)
{
    open(twoUnits);
    QSignalSpy closed(page.get(), &TRegistryPage::closeRequested);
    QSignalSpy changed(page.get(), &TRegistryPage::registryChanged);
    button("Button9")->click();
    setCell(0, TRegistryModel::nameColumn, QStringLiteral("Hospital Sul"));
    setCell(1, TRegistryModel::unitColumn, QStringLiteral("17"));
    page->addUnit();
    setCell(2, TRegistryModel::linkColumn, QStringLiteral("tcp://127.0.0.1:5910"));
    button("Button7")->click();

    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(page->editing());
    EXPECT_TRUE(button("Button9")->isEnabled());
    const std::vector<TRegistryUnit> saved = onDisk();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].name, QStringLiteral("Hospital Sul"));
    EXPECT_EQ(saved[1].unit, 17);
    EXPECT_EQ(saved[2].link, QStringLiteral("tcp://127.0.0.1:5910"));
    EXPECT_EQ(registry.units(), saved);
    EXPECT_TRUE(readFile(path).contains("\"rack\": \"A2\""));
}

TEST_F(RegistryPageTest, CancelaDropsTheEditAndLeavesTheFileAlone)
{
    open(twoUnits);
    const QByteArray before = readFile(path);
    QSignalSpy closed(page.get(), &TRegistryPage::closeRequested);
    button("Button9")->click();
    setCell(0, TRegistryModel::nameColumn, QStringLiteral("Outro"));
    page->grid()->setCurrentIndex(model().index(1, 0));
    page->removeSelected();
    ASSERT_EQ(model().rowCount(), 1);
    button("Button8")->click();

    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(page->editing());
    ASSERT_EQ(model().rowCount(), 2);
    EXPECT_EQ(model().unit(0).name, QStringLiteral("Hospital Norte"));
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(registry.units().size(), 2u);
}

// "OK" with a bad row says which and saves nothing; the edit stays open to be mended.
TEST_F(RegistryPageTest, InvalidRowsAreRefusedNamingTheFirstProblem)
{
    open(twoUnits);
    const QByteArray before = readFile(path);
    const struct {
        int column;
        const char* text;
        const char* says;
    } cases[] = {
        {TRegistryModel::nameColumn, "Hospital Norte", "linha 2: Nome repetido (linha 1)"},
        {TRegistryModel::unitColumn, "250", "linha 2: Endereço fora de 1..247"},
        {TRegistryModel::linkColumn, "serial:", "linha 2: Conexão inválida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        page->reload();
        notices.clear();
        button("Button9")->click();
        setCell(1, c.column, QString::fromUtf8(c.text));
        EXPECT_TRUE(model().data(model().index(1, 0), TRegistryModel::problemRole).toBool());
        QSignalSpy closed(page.get(), &TRegistryPage::closeRequested);
        button("Button7")->click();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].contains(QString::fromUtf8(c.says))) << notices[0].toStdString();
        EXPECT_EQ(closed.size(), 0);
        EXPECT_TRUE(page->editing());
        EXPECT_EQ(readFile(path), before);
    }
}

TEST_F(RegistryPageTest, CsvImportAddsToTheEditAndExportWritesTheRowsShown)
{
    open(twoUnits);
    const QString csv = dir.filePath(QStringLiteral("novas.csv"));
    writeFile(csv, "name;link;unit;notes\n"
                   "Sede;tcp://127.0.0.1:5920;3;portaria\n"
                   "Quebrada;tcp://127.0.0.1:5920;x;\n");
    page->askFile = [&](bool save) { return save ? QString() : csv; };
    button("Button9")->click();
    button("importButton")->click();

    ASSERT_EQ(model().rowCount(), 3);
    EXPECT_EQ(model().unit(2).name, QStringLiteral("Sede"));
    EXPECT_EQ(model().unit(2).notes, QStringLiteral("portaria"));
    // The row left out is told, with its line.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("line 3"))) << notices[0].toStdString();
    // Nothing saved before OK.
    EXPECT_EQ(onDisk().size(), 2u);

    const QString out = dir.filePath(QStringLiteral("todas.csv"));
    page->askFile = [&](bool save) { return save ? out : QString(); };
    button("exportButton")->click();
    const TUnitRegistry::TCsvImport back = TUnitRegistry::fromCsv(readFile(out));
    EXPECT_TRUE(back.problems.isEmpty());
    EXPECT_EQ(back.units.size(), 3u);
    EXPECT_EQ(back.units[1].link, QStringLiteral("serial:/dev/ttyUSB0?baud=19200&parity=N&framing=rtu"));

    button("Button7")->click();
    EXPECT_EQ(onDisk().size(), 3u);
}

TEST_F(RegistryPageTest, AFileThatCannotBeImportedOrWrittenIsReported)
{
    open({});
    button("Button9")->click();
    EXPECT_FALSE(page->importCsv(dir.filePath(QStringLiteral("nada.csv"))));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Não foi possível ler"))) << notices[0].toStdString();
    EXPECT_EQ(model().rowCount(), 0);

    EXPECT_FALSE(page->exportCsv(dir.filePath(QStringLiteral("falta/pasta.csv"))));
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[1].startsWith(QStringLiteral("Não foi possível gravar"))) << notices[1].toStdString();
}

TEST_F(RegistryPageTest, ADamagedFileIsNeverWrittenOver)
{
    const QByteArray damaged = R"({"version": 1, "units": [{"name": "A", "link": )";
    open(damaged);
    ASSERT_FALSE(registry.lastLoad().ok());
    EXPECT_EQ(model().rowCount(), 0);
    button("Button9")->click();
    page->addUnit();
    button("Button7")->click();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("não foi sobrescrito"))) << notices[0].toStdString();
    EXPECT_EQ(readFile(path), damaged);
}

TEST_F(RegistryPageTest, PasswordsGoToTheKeyringNeverToTheFile)
{
    open(twoUnits);
    page->grid()->setCurrentIndex(model().index(1, 0));
    ASSERT_TRUE(button("passwordButton")->isEnabled());
    page->askPassword = [](const QString&) { return std::optional<QString>(QStringLiteral("s3nha")); };
    page->findChild<QAction*>(QStringLiteral("rememberPassword"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return passwords.lookup(QStringLiteral("Torre 3")).has_value(); }, 2000));
    EXPECT_EQ(vault.stored().at(QStringLiteral("Torre 3")), QStringLiteral("s3nha"));

    // Saving the registry afterwards writes no password.
    button("Button9")->click();
    EXPECT_FALSE(button("passwordButton")->isEnabled());
    setCell(0, TRegistryModel::notesColumn, QStringLiteral("x"));
    button("Button7")->click();
    EXPECT_FALSE(readFile(path).contains("s3nha"));

    page->grid()->setCurrentIndex(model().index(1, 0));
    page->findChild<QAction*>(QStringLiteral("forgetPassword"))->trigger();
    EXPECT_FALSE(passwords.lookup(QStringLiteral("Torre 3")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vault.stored().empty(); }, 2000));

    // Without a keyring the user hears why.
    vault.setUnavailable(true);
    page->findChild<QAction*>(QStringLiteral("rememberPassword"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 2000));
    EXPECT_TRUE(notices.last().contains(TMemoryPasswordVault::unavailableMessage)) << notices.last().toStdString();
}
} // namespace
