// The monitor's dock against a frame bus: it captures shown or not, tells
// its table about frames in batches, pauses the view while it captures,
// filters, puts a time-out under its request, decodes a selected reply, and
// says how many rows the bound dropped.
#include "DiagTestSupport.h"
#include "common/FrameBytes.h"
#include "diag/widgets/TrafficMonitor.h"
#include "link/FrameBus.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace frames;

namespace {
using diagtest::readLive;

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

// Closed, it captures all the same: opened after a fault, it shows the fault.
TEST(TrafficMonitor, OpenedAfterAFaultShowsTheFault)
{
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    EXPECT_TRUE(bus.listened());
    poll(bus);
    bus.publish(TFrameKind::sent, TFraming::rtu, readLive);
    bus.publish(TFrameKind::received, TFraming::rtu, rtu("01 83 02"));
    poll(bus);
    EXPECT_EQ(monitor.log().size(), 6u);
    EXPECT_EQ(tableRows(monitor), 0); // nobody looked yet

    monitor.show();
    EXPECT_EQ(tableRows(monitor), 6);
    monitor.setFilter(TTrafficLog::TFilter::errors);
    ASSERT_EQ(tableRows(monitor), 1);
    const QAbstractItemModel* model = monitor.findChild<QTableView*>(QStringLiteral("trafficTable"))->model();
    EXPECT_EQ(model->index(0, TFrameDescription::meaningColumn).data().toString(),
              QStringLiteral("exceção 02: endereço inválido"));
    // Closed again, it goes on capturing.
    monitor.close();
    poll(bus);
    EXPECT_EQ(monitor.log().size(), 8u);
}

// Every column opens wide enough for its caption ("Resposta (ms)" was cut).
TEST(TrafficMonitor, EveryColumnShowsItsWholeCaption)
{
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    monitor.show();
    for (const char* name : {"trafficTable", "trafficDecode"}) {
        const QTableView* table = monitor.findChild<QTableView*>(QString::fromLatin1(name));
        ASSERT_NE(table, nullptr) << name;
        const QHeaderView* header = table->horizontalHeader();
        const QAbstractItemModel* model = table->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            // The header's own measure of its caption, margins included.
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                << name << " column " << model->headerData(c, Qt::Horizontal).toString().toStdString();
        }
    }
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
    EXPECT_EQ(monitor.text().split(u'\t').value(TFrameDescription::meaningColumn), QStringLiteral("sem resposta"))
        << monitor.text().toStdString();

    monitor.setPaused(true);
    poll(bus);
    EXPECT_EQ(monitor.log().size(), 43u);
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

// "Pausa" holds the table still while the capture goes on, says how many
// frames came meanwhile, and shows them when lifted. Rows the bound drops
// meanwhile stay in the frozen view.
TEST(TrafficMonitor, PauseFreezesTheViewAndKeepsCapturing)
{
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    monitor.show();
    poll(bus);
    monitor.flush();
    ASSERT_EQ(tableRows(monitor), 2);
    const QTableView* table = monitor.findChild<QTableView*>(QStringLiteral("trafficTable"));
    const QLabel* note = monitor.findChild<QLabel*>(QStringLiteral("trafficPaused"));
    EXPECT_EQ(note->text(), QString());

    monitor.setPaused(true);
    const int polls = static_cast<int>(TTrafficLog::defaultCapacity) / 2 + 5;
    for (int i = 0; i < polls; ++i)
        poll(bus);
    bus.publish(TFrameKind::sent, TFraming::rtu, readLive);
    monitor.flush();
    EXPECT_EQ(tableRows(monitor), 2);
    EXPECT_EQ(table->model()->index(0, TFrameDescription::meaningColumn).data().toString(),
              QStringLiteral("leitura 32101 × 50"));
    EXPECT_EQ(monitor.arrivedWhilePaused(), static_cast<std::uint64_t>(2 * polls + 1));
    EXPECT_EQ(note->text(), QStringLiteral("%1 quadros chegaram desde a pausa").arg(2 * polls + 1));
    EXPECT_EQ(monitor.text().count(u'\n'), 2); // what is copied is what is shown

    monitor.setPaused(false);
    EXPECT_EQ(tableRows(monitor), static_cast<int>(TTrafficLog::defaultCapacity));
    EXPECT_EQ(note->text(), QString());
    EXPECT_EQ(table->model()->index(tableRows(monitor) - 1, TFrameDescription::meaningColumn).data().toString(),
              QStringLiteral("leitura 32101 × 50"));
}

// A time-out told after the table showed the bytes heard meanwhile still
// goes in under its request, paused or not.
TEST(TrafficMonitor, ATimeOutRowGoesUnderItsRequestInTheTable)
{
    for (const bool pauseMeanwhile : {false, true}) {
        SCOPED_TRACE(pauseMeanwhile);
        TFrameBus bus;
        TTrafficMonitor monitor(bus);
        monitor.show();
        poll(bus);
        bus.publish(TFrameKind::sent, TFraming::rtu, readLive);
        bus.publish(TFrameKind::received, TFraming::rtu, bytes("FF 00 FF"));
        monitor.flush();
        ASSERT_EQ(tableRows(monitor), 4);
        if (pauseMeanwhile)
            monitor.setPaused(true);
        bus.publish(TFrameKind::noReply, TFraming::rtu, nullptr, 0);
        monitor.flush();
        if (pauseMeanwhile) {
            EXPECT_EQ(tableRows(monitor), 4);
            monitor.setPaused(false);
        }
        const QAbstractItemModel* model = monitor.findChild<QTableView*>(QStringLiteral("trafficTable"))->model();
        QStringList meanings;
        for (int r = 0; r < model->rowCount(); ++r)
            meanings << model->index(r, TFrameDescription::meaningColumn).data().toString();
        EXPECT_EQ(meanings, (QStringList{"leitura 32101 × 50", "resposta 100 bytes", "leitura 32101 × 50", "sem resposta",
                                         "bytes sem quadro"}));
    }
}

// A read reply selected is decoded register by register; another row clears it.
TEST(TrafficMonitor, DecodesTheSelectedReplyPerRegister)
{
    TFrameBus bus;
    TTrafficMonitor monitor(bus);
    monitor.show();
    bus.publish(TFrameKind::sent, TFraming::rtu, readLive);
    QString reply = QStringLiteral("01 03 64 00 DC");
    for (int i = 1; i < 50; ++i)
        reply += QStringLiteral(" 00 00");
    bus.publish(TFrameKind::received, TFraming::rtu, rtu(reply.toLatin1().constData()));
    monitor.flush();
    const QTableWidget* decode = monitor.findChild<QTableWidget*>(QStringLiteral("trafficDecode"));
    ASSERT_NE(decode, nullptr);
    EXPECT_EQ(decode->rowCount(), 0);
    monitor.selectRow(1);
    ASSERT_EQ(decode->rowCount(), 50);
    EXPECT_EQ(decode->item(0, 0)->text(), QStringLiteral("32101"));
    EXPECT_EQ(decode->item(0, 1)->text(), QStringLiteral("Tensão da rede R-N"));
    EXPECT_EQ(decode->item(0, 2)->text(), QStringLiteral("220 V"));
    EXPECT_EQ(decode->item(0, 3)->text(), QStringLiteral("220 (0x00DC)"));
    // 32121 has no meaning given: its raw word.
    EXPECT_EQ(decode->item(20, 1)->text(), QStringLiteral("—"));
    EXPECT_EQ(decode->item(20, 2)->text(), QStringLiteral("0 (0x0000)"));
    monitor.selectRow(0);
    EXPECT_EQ(decode->rowCount(), 0);
}
