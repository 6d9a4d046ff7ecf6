/*
 * Runs a TFleetOverview against simulated controllers on local TCP, with the poller's
 * onUnitChanged and onEvent callbacks passed into the overview. The fixture puts three units
 * behind one gateway and polls them every 150 ms; its tests check the row order (by name, a unit
 * in alarm first), the summary line, the alarm log and its CSV export, the name filter, and a
 * double click that gives the unit's poller index. A last test polls the demonstration fleet and
 * waits for its unit in alarm to head the table.
 */
#include "fleet/FleetPoller.h"
#include "fleet/widgets/FleetTableModel.h"
#include "fleet/LinePool.h"
#include "fleet/UnitRegistry.h"
#include "fleet/widgets/FleetOverview.h"
#include "sim/SimController.h"
#include "sim/SimDemoFleet.h"
#include "sim/SimLine.h"
#include "sim/SimTcpServer.h"

#include "common/TestFiles.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Polled waits retry until this bound, since poll results arrive asynchronously.
constexpr int overviewWaitMs = 8000;

// Each member reaches its unit by TCP on the loopback address, the unit number set on both link
// and member.
TFleetMember overviewMember(const char* name, quint16 port, std::uint8_t unit)
{
    TFleetMember member;
    member.name = QString::fromUtf8(name);
    member.link.transport = TLinkDescription::TTransport::tcp;
    member.link.host = QStringLiteral("127.0.0.1");
    member.link.port = port;
    member.link.unit = unit;
    member.link.replyTimeoutMs = 300;
    member.unit = unit;
    return member;
}

// Three units behind one simulated gateway, polled fast, in an overview.
class FleetOverviewFixture : public ::testing::Test {
protected:
    // Units are added before the server listens; port 0 takes a free port, read back with
    // serverPort.
    void SetUp() override
    {
        for (std::uint8_t address : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}})
            line.addUnit(address);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        poller.setDefaultPollIntervalMs(150);
        poller.setMembers({overviewMember("Bravo", server.serverPort(), 1),
                           overviewMember("Alfa", server.serverPort(), 2),
                           overviewMember("Charlie", server.serverPort(), 3)});
        // The callbacks are set before the overview takes the units and before polling starts, so
        // no change goes unseen.
        poller.onUnitChanged = [this](std::size_t unit) { overview.unitChanged(unit); };
        poller.onEvent = [this](const TFleetEvent& event) { overview.eventAdded(event); };
        overview.unitsReplaced();
        poller.start();
    }

    QStringList namesInOrder()
    {
        QStringList names;
        for (int row = 0; row < overview.model().rowCount(); ++row)
            names.append(overview.model().data(overview.model().index(row, TFleetTableModel::name), Qt::DisplayRole).toString());
        return names;
    }

    // True once every unit has had at least one set of values.
    bool allHaveValues() const
    {
        for (std::size_t i = 0; i < poller.size(); ++i)
            if (!poller.status(i).hasValues)
                return false;
        return true;
    }

    // Members are built in declaration order, so each exists before whatever refers to it, and are
    // destroyed in reverse order.
    TSimLine line;
    TSimTcpServer server{line};
    TLinePool pool;
    TFleetPoller poller{pool};
    TFleetOverview overview{poller};
};

TEST_F(FleetOverviewFixture, RowsFollowTheirUnitsAndAnAlarmComesFirst)
{
    QTRY_VERIFY_WITH_TIMEOUT(allHaveValues(), overviewWaitMs);
    // The members were set as Bravo, Alfa, Charlie; the rows come out sorted by name while no unit
    // is in alarm.
    EXPECT_EQ(namesInOrder(), (QStringList{"Alfa", "Bravo", "Charlie"}));
    EXPECT_EQ(overview.summaryText(), QStringLiteral("3 geradores · 0 em alarme · 0 sem resposta"));

    line.unit(3)->raiseAlarm(2); // "Parada de Emergencia": a shutdown
    // The unit in alarm moves to the first row ahead of the order by name.
    QTRY_COMPARE_WITH_TIMEOUT(namesInOrder(), (QStringList{"Charlie", "Alfa", "Bravo"}), overviewWaitMs);
    const QModelIndex state = overview.model().index(0, TFleetTableModel::state);
    EXPECT_EQ(state.data().toString(), QStringLiteral("Parada de Emergencia"));
    EXPECT_EQ(overview.model().index(0, TFleetTableModel::alarm).data().toString(), QStringLiteral("Alarme"));
    // Only the row in alarm has a background colour.
    EXPECT_TRUE(overview.model().index(0, TFleetTableModel::name).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(overview.model().index(1, TFleetTableModel::name).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(overview.summaryText(), QStringLiteral("3 geradores · 1 em alarme · 0 sem resposta"));

    auto* log = overview.findChild<QTableWidget*>(QStringLiteral("AlarmLog"));
    ASSERT_TRUE(log);
    // Columns 1 and 2 of the alarm log hold the unit's name and the event's text.
    QTRY_VERIFY_WITH_TIMEOUT(log->rowCount() >= 1, overviewWaitMs);
    EXPECT_EQ(log->item(0, 1)->text(), QStringLiteral("Charlie"));
    EXPECT_EQ(log->item(0, 2)->text(), QStringLiteral("Em alarme"));

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("alarmes.csv"));
    QString error;
    ASSERT_TRUE(overview.exportAlarmLog(csv, &error)) << error.toStdString();
    // The export writes each event as comma-separated fields, the name next to the event's text.
    EXPECT_TRUE(readFile(csv).contains("Charlie,Em alarme")) << readFile(csv).toStdString();
}

TEST_F(FleetOverviewFixture, TheFilterAndADoubleClickChooseTheUnit)
{
    QTRY_VERIFY_WITH_TIMEOUT(allHaveValues(), overviewWaitMs);
    // A lower-case filter matches "Charlie", so the filter ignores case.
    overview.findChild<QLineEdit*>(QStringLiteral("FleetFilter"))->setText(QStringLiteral("char"));
    EXPECT_EQ(namesInOrder(), QStringList{"Charlie"});
    EXPECT_TRUE(overview.summaryText().endsWith(QStringLiteral("· 1 no filtro")));

    QSignalSpy chosen(&overview, &TFleetOverview::unitChosen);
    auto* table = overview.findChild<QTableView*>(QStringLiteral("FleetTable"));
    ASSERT_TRUE(table);
    overview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overview));
    // The cell's rectangle is only meaningful once the window is shown and laid out.
    const QRect cell = table->visualRect(overview.model().index(0, TFleetTableModel::name));
    // A view takes a double click on the row its first click pressed.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(chosen.count(), 1);
    // The signal gives the poller's index, not the row: Charlie's row 0 is index 2.
    EXPECT_EQ(chosen.at(0).at(0).value<std::size_t>(), 2u); // Charlie is the poller's third unit

    // Its row keeps following it through the filter while the others change.
    line.unit(1)->raiseAlarm(2);
    // About four poll intervals, so Bravo's alarm reaches the model before the check.
    QTest::qWait(600);
    EXPECT_EQ(namesInOrder(), QStringList{"Charlie"});
}

// The demonstration fleet gets the port of a simulator of its own, and its members are polled
// through the same overview.
TEST(FleetOverviewDemo, TheDemonstrationFleetShowsItsUnitInAlarmFirst)
{
    TSimController own;
    TSimTcpServer ownServer(own);
    ASSERT_TRUE(ownServer.listen(QHostAddress::LocalHost, 0));
    TSimDemoFleet demo;
    QString error;
    ASSERT_TRUE(demo.start(&error)) << error.toStdString();
    std::vector<TFleetMember> members;
    for (const TSimDemoFleet::TMember& m : demo.members(ownServer.serverPort()))
        members.push_back(overviewMember(m.name.toUtf8().constData(), m.port, m.unit));
    TLinePool pool;
    TFleetPoller poller(pool);
    poller.setDefaultPollIntervalMs(150);
    poller.setMembers(members);
    TFleetOverview overview(poller);
    poller.onUnitChanged = [&](std::size_t unit) { overview.unitChanged(unit); };
    poller.start();
    // The members fall on two lines, counted before any poll runs.
    EXPECT_EQ(poller.lineCount(), 2u);
    // The summary counts change first; the rows follow at the next redraw.
    QTRY_COMPARE_WITH_TIMEOUT(overview.summaryText(), QStringLiteral("4 geradores · 1 em alarme · 0 sem resposta"),
                              overviewWaitMs);
    // The rows follow a moment later: they are redrawn a few times a second.
    QTRY_COMPARE_WITH_TIMEOUT(overview.model().index(0, TFleetTableModel::name).data().toString(),
                              QStringLiteral("Hospital Sul"), overviewWaitMs);
    EXPECT_EQ(overview.model().index(0, TFleetTableModel::state).data().toString(), QStringLiteral("Alta Temperatura"));
}
} // namespace
