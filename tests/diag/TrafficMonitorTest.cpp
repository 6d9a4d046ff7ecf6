// The monitor's dock against a frame bus: it listens only while shown, tells
// its table about frames in batches, pauses, filters, and says how many rows
// the bound dropped.
#include "common/FrameBytes.h"
#include "diag/widgets/TrafficMonitor.h"
#include "link/FrameBus.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace frames;

namespace {
const Bytes readLive = rtu("01 03 7D 65 00 32");

void poll(TFrameBus& bus)
{
    bus.publish(TFrameKind::sent, TFraming::rtu, readLive);
    bus.publish(TFrameKind::received, TFraming::rtu, readReply(1, 50));
}

int tableRows(const TTrafficMonitor& m)
{
    return m.findChild<QTableView*>(QStringLiteral("trafficTable"))->model()->rowCount();
}
} // namespace

TEST(TrafficMonitor, ListensOnlyWhileShown)
{
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    EXPECT_FALSE(bus.listened());
    poll(bus);
    monitor.show();
    EXPECT_TRUE(bus.listened());
    poll(bus);
    monitor.close();
    EXPECT_FALSE(bus.listened());
    poll(bus);
    // Only the poll made while it was open was taken.
    EXPECT_EQ(monitor.log().size(), 2u);
    monitor.show();
    EXPECT_TRUE(bus.listened());
}

TEST(TrafficMonitor, TellsTheTableInBatches)
{
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    monitor.show();
    for (int i = 0; i < 20; ++i)
        poll(bus);
    // Logged at once, shown with the next batch.
    EXPECT_EQ(monitor.log().size(), 40u);
    EXPECT_EQ(tableRows(monitor), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tableRows(monitor) == 40; }, 2000));
    const QAbstractItemModel* model = monitor.findChild<QTableView*>(QStringLiteral("trafficTable"))->model();
    EXPECT_EQ(model->index(0, 6).data().toString(), QStringLiteral("leitura 32101 × 50"));
    EXPECT_EQ(model->index(1, 6).data().toString(), QStringLiteral("resposta 100 bytes"));
    EXPECT_EQ(model->index(1, 4).data().toString(), QStringLiteral("32101–32150"));

    monitor.setFilter(TTrafficLog::TFilter::replies);
    EXPECT_EQ(tableRows(monitor), 20);
    bus.publish(TFrameKind::noReply, TFraming::rtu, nullptr, 0);
    monitor.flush();
    EXPECT_EQ(tableRows(monitor), 20);
    monitor.setFilter(TTrafficLog::TFilter::errors);
    EXPECT_EQ(tableRows(monitor), 1);
    EXPECT_EQ(monitor.text().count(u'\n'), 1);
    EXPECT_TRUE(monitor.text().endsWith(QStringLiteral("sem resposta\n"))) << monitor.text().toStdString();

    monitor.setPaused(true);
    poll(bus);
    EXPECT_EQ(monitor.log().size(), 41u);
    monitor.setPaused(false);
    monitor.clear();
    EXPECT_EQ(tableRows(monitor), 0);
    EXPECT_EQ(monitor.log().size(), 0u);
}

TEST(TrafficMonitor, SaysHowManyRowsTheBoundDropped)
{
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    monitor.show();
    const int polls = static_cast<int>(TTrafficLog::defaultCapacity) / 2 + 30;
    for (int i = 0; i < polls; ++i)
        poll(bus);
    monitor.flush();
    EXPECT_EQ(tableRows(monitor), static_cast<int>(TTrafficLog::defaultCapacity));
    EXPECT_EQ(monitor.findChild<QLabel*>(QStringLiteral("trafficDropped"))->text(),
              QStringLiteral("60 quadros mais antigos descartados"));
    // The first row shown is the oldest kept.
    const QAbstractItemModel* model = monitor.findChild<QTableView*>(QStringLiteral("trafficTable"))->model();
    EXPECT_EQ(model->index(0, 6).data().toString(), QStringLiteral("leitura 32101 × 50"));
}
