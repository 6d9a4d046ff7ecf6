// "Procurar controladores" against two simulated units behind one gateway:
// both found with their model and series number, the ticked ones become
// registry rows on the scanned line, and the registry page adds them to its
// edit, where they can be saved like any other row.
#include "fleet/widgets/ScanDialog.h"

#include "fleet/LinkAddress.h"
#include "fleet/MemoryPasswordVault.h"
#include "fleet/RegistryModel.h"
#include "fleet/UnitPasswords.h"
#include "fleet/UnitRegistry.h"
#include "fleet/widgets/RegistryPage.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimTcpServer.h"

#include <QHostAddress>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
constexpr int scanWaitMs = 10000;

class ScanDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        line.addUnit(3)->setSeriesNumber(1042);
        line.addUnit(17)->setModelCode(4);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        link = QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort());
    }
    void scan(TScanDialog& dialog)
    {
        dialog.setLink(link);
        dialog.setRange(1, 20);
        dialog.setReplyTimeoutMs(50);
        ASSERT_TRUE(dialog.startScan());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.scanner().isRunning(); }, scanWaitMs));
    }

    TSimLine line;
    TSimTcpServer server{line};
    QString link;
};

TEST_F(ScanDialogTest, FindsBothUnitsAndOffersTheTickedOnesAsRows)
{
    TScanDialog dialog(QString{});
    ASSERT_NO_FATAL_FAILURE(scan(dialog));
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("scanFound"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("3"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("17"));
    EXPECT_EQ(table->item(1, 2)->text(), TLineScanner::modelName(4));

    std::vector<TRegistryUnit> units = dialog.chosenUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].unit, 3);
    EXPECT_EQ(units[0].link, link);
    EXPECT_EQ(units[0].modelCode, line.unit(3)->reg(32501));
    EXPECT_FALSE(units[0].serialNumber.isEmpty());
    EXPECT_EQ(units[1].unit, 17);
    EXPECT_EQ(units[1].modelCode, 4);
    EXPECT_TRUE(TUnitRegistry::check(units).empty()) << "the rows offered must be savable as they are";

    table->item(0, 0)->setCheckState(Qt::Unchecked);
    units = dialog.chosenUnits();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].unit, 17);
}

TEST_F(ScanDialogTest, ABadLineIsRefusedBeforeAnythingIsAsked)
{
    TScanDialog dialog(QStringLiteral("serial:?baud=9600"));
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    EXPECT_FALSE(dialog.startScan());
    EXPECT_FALSE(dialog.scanner().isRunning());
}

TEST_F(ScanDialogTest, TheRegistryPageAddsTheUnitsFoundToItsEdit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("R47Geradores.json"));
    TUnitRegistry registry;
    registry.load(path);
    TMemoryPasswordVault vault;
    TUnitPasswords passwords{vault};
    TRegistryPage page(registry, path, passwords);
    TScanDialog dialog(QString{});
    ASSERT_NO_FATAL_FAILURE(scan(dialog));
    page.addScanned(dialog.chosenUnits());
    EXPECT_TRUE(page.editing());
    ASSERT_EQ(page.model().rowCount(), 2);
    EXPECT_EQ(page.model().unit(1).unit, 17);
    page.Button7Click(); // OK
    TUnitRegistry saved;
    ASSERT_TRUE(saved.load(path).ok());
    ASSERT_EQ(saved.units().size(), 2u);
    EXPECT_EQ(saved.units()[0].name, QStringLiteral("Gerador 3"));
    EXPECT_EQ(saved.units()[1].link, link);
}
} // namespace
