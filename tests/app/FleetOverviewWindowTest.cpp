// The fleet overview in the window: r47remote --fleet opens it at start on
// its registry; the panel's link and the overview's polls share one
// connection to the gateway; a unit in alarm comes first; a double click puts
// that unit in the panel.
#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "common/TestFiles.h"
#include "fleet/MemoryPasswordVault.h"
#include "fleet/widgets/FleetMonitor.h"
#include "fleet/widgets/FleetOverview.h"
#include "fleet/widgets/FleetTableModel.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimTcpServer.h"

#include <QHostAddress>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Upper bound for each wait below. qWaitFor returns as soon as its condition holds, so this only
// limits how long a failing run hangs.
constexpr int overviewWindowWaitMs = 10000;

// Three simulated units at addresses 1, 2 and 3 share one line behind one TCP server. The fleet
// file names all three on that gateway, and the window connects to the same server at start and
// opens the fleet overview at start.
class FleetOverviewWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ErrorReport messages are collected here, so a failing wait can print them and the test
        // can check that none arrived.
        ErrorReport::setSink([this](const QString& m) { reports.append(m); });
        for (std::uint8_t address : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}})
            line.addUnit(address);
        // Port 0 lets the system pick a free port; serverPort() then feeds both the fleet file and
        // the panel's link options.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        const QString gateway = QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort());
        // Every entry uses the same gateway URL and differs only in its unit address, so all three
        // polls have to go through the one server.
        writeFile(fleet, QStringLiteral(R"({"version": 1, "units": [
            {"name": "Norte", "link": "%1", "unit": 1, "pollIntervalMs": 300},
            {"name": "Sul", "link": "%1", "unit": 2, "pollIntervalMs": 300},
            {"name": "Leste", "link": "%1", "unit": 3, "pollIntervalMs": 300}]})")
                             .arg(gateway)
                             .toUtf8());
        TLinkOptions o;
        o.mode = TLinkMode::Tcp;
        o.tcpHost = QStringLiteral("127.0.0.1");
        o.tcpPort = server.serverPort();
        // The panel's link targets the same host and port as the fleet, which is what makes the
        // server's connection count meaningful.
        o.connectAtStart = true;
        o.pollIntervalMs = 200;
        o.settingsPath = dir.filePath(QStringLiteral("R47Series.ini"));
        o.fleetPath = fleet;
        o.showFleetAtStart = true;
        form = std::make_unique<TForm1>(o);
        form->setPasswordVault(std::make_unique<TMemoryPasswordVault>());
        form->show();
    }
    void TearDown() override
    {
        // The window is destroyed before the sink is cleared, so anything reported while it shuts
        // down still lands in reports.
        form.reset();
        ErrorReport::setSink({});
    }
    // Looked up by object name on each call, so it is null until the window has made the overview;
    // the first wait checks for null before using it.
    TFleetOverview* overview() const { return form->findChild<TFleetOverview*>(QStringLiteral("FleetOverview")); }
    // True only when the poller holds exactly the three fleet units and each one has had values
    // read; any other size returns false so the wait goes on.
    bool everyRowHasValues()
    {
        TFleetPoller& poller = form->fleetMonitor().poller();
        if (poller.size() != 3)
            return false;
        for (std::size_t i = 0; i < poller.size(); ++i)
            if (!poller.status(i).hasValues)
                return false;
        return true;
    }
    // Name column of model row 0, used to see which unit the overview puts first; overview() must
    // already exist.
    QString firstRowName() const
    {
        return overview()->model().index(0, TFleetTableModel::name).data().toString();
    }

    // Member order matters: fleet is built from dir and server from line, so dir and line are
    // declared before them.
    QTemporaryDir dir;
    QString fleet = dir.filePath(QStringLiteral("frota.json"));
    TSimLine line;
    TSimTcpServer server{line};
    QStringList reports;
    std::unique_ptr<TForm1> form;
};

TEST_F(FleetOverviewWindow, OpensAtStartSharesThePanelsLineAndPutsAChosenUnitInThePanel)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return overview() && overview()->isVisible(); }, overviewWindowWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return everyRowHasValues() && form->linkState().liveBlock; }, overviewWindowWaitMs))
        << reports.join(u'\n').toStdString();
    // Checked after every row has values and the panel has a live block, so both users of the link
    // have already talked to the server by now.
    EXPECT_EQ(server.connectionCount(), 1) << "the panel and the overview are one master on the gateway's bus";

    // Unit 2 is Sul in the fleet file; with a 300 ms poll interval the alarm should move its row
    // to the top within the wait.
    line.unit(2)->raiseAlarm(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstRowName() == QStringLiteral("Sul"); }, overviewWindowWaitMs));

    // Leste, double-clicked, goes to the panel: its address is the panel's from then on.
    auto* table = overview()->findChild<QTableView*>(QStringLiteral("FleetTable"));
    ASSERT_TRUE(table);
    // The alarm reorders rows, so Leste's row is searched for by name; -1 stays if it is missing,
    // and ASSERT_GE stops the test then.
    int lesteRow = -1;
    for (int row = 0; row < overview()->model().rowCount(); ++row)
        if (overview()->model().index(row, TFleetTableModel::name).data().toString() == QStringLiteral("Leste"))
            lesteRow = row;
    ASSERT_GE(lesteRow, 0);
    // The cell's visual rectangle is only usable once the overview window is exposed on screen.
    QVERIFY(QTest::qWaitForWindowExposed(overview()));
    const QPoint cell = table->visualRect(overview()->model().index(lesteRow, TFleetTableModel::name)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    // The chosen unit changes first; the panel then has to reach a live block again with the title
    // back at "(On line)".
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->chosenUnit() && form->chosenUnit()->name == QStringLiteral("Leste"); },
                                overviewWindowWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().liveBlock && form->windowTitle().endsWith(QStringLiteral("(On line)")); },
                                overviewWindowWaitMs))
        << form->windowTitle().toStdString() << reports.join(u'\n').toStdString();
    // Still one connection after the switch: moving the panel to Leste reuses the shared link
    // instead of opening a second one.
    EXPECT_EQ(server.connectionCount(), 1);
    auto* label = form->findChild<QLabel*>(QStringLiteral("unitLabel"));
    ASSERT_TRUE(label);
    // Leste's registry entry has unit 3, which is the address the label reports.
    EXPECT_EQ(label->text(), QStringLiteral("Unidade: Leste (endereço 3)"));
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}
} // namespace
