// "Ok" on the parameter page against the simulated controller, over loopback
// TCP and over a pseudo-terminal: what the controller receives, in which
// order, and what the user is told when it does not take a write.
#include "FindNamed.h"
#include "DialogAnswerer.h"
#include "LinkHarness.h"

#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "link/ControllerRegisters.h"
#include "panel/widgets/LCD.h"
#include "params/ClockBlock.h"
#include "params/page/ParameterPage.h"
#include "sim/SimController.h"
#include "sim/SimTcpServer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace R = ControllerRegisters;

namespace {

using LinkHarness::waitMs;

class WriteBackEndToEnd : public LinkHarness::Fixture {
protected:
    void startOnLine()
    {
        makeWindow(1000, 1000, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().liveBlock; }, waitMs));
    }
    TParameterPage* page() const { return form->parameterPage(); }
    template <class W = QWidget>
    W* get(const char* name) const
    {
        return findNamed<W>(*form, name);
    }
    bool pageOpen() const { return get("tab1")->isVisible(); }
    void openPage()
    {
        // The menu item comes back with the one-second tick after the page closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return get<QAction>("Parametrizao1")->isEnabled(); }, waitMs));
        get<QAction>("Parametrizao1")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pageOpen(); }, waitMs));
    }
    // "Ok", then wait until the page has closed and the writes arrived.
    void ok(std::size_t writes)
    {
        page()->okButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pageOpen() && controller.writes().size() >= writes; }, waitMs))
            << controller.writes().size() << " writes, page open " << pageOpen() << " step poll " << int(form->linkState().pollState) << " reports " << reports.join(u'|').toStdString();
    }
    std::vector<std::uint16_t> parameters() const
    {
        std::vector<std::uint16_t> v;
        for (std::uint16_t r = 32201; r <= 32265; ++r)
            v.push_back(controller.reg(r));
        return v;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Links, WriteBackEndToEnd, ::testing::Values(TLinkMode::Tcp, TLinkMode::Serial),
                         LinkHarness::linkName);

TEST_P(WriteBackEndToEnd, OkWritesTheBlockAndTheNextReadShowsIt)
{
    controller.protect(32210);
    startOnLine();
    openPage();
    const std::vector<std::uint16_t> before = parameters();
    controller.clearWrites();
    get<QSpinBox>("maxrede")->setValue(300);
    get<QComboBox>("saida2")->setCurrentIndex(13);
    ok(1);

    ASSERT_EQ(controller.writes().size(), 1u);
    const TSimController::TWriteRecord& w = controller.writes()[0];
    EXPECT_EQ(w.function, 16);
    EXPECT_EQ(w.first, 20201);
    ASSERT_EQ(w.values.size(), 65u) << "65 words, byte count 130";
    EXPECT_EQ(w.exceptionCode, 0);
    // Only what the user changed is different; protection bits never leave.
    std::vector<std::uint16_t> expected = before;
    for (auto& v : expected)
        v &= 0x7FFF;
    expected[1] = 300;
    expected[41] = 13;
    EXPECT_EQ(w.values, expected);
    EXPECT_EQ(form->linkState().pollState, 4);
    EXPECT_FALSE(pageOpen());

    // The next opening reads the block afresh and shows the new values.
    openPage();
    EXPECT_EQ(get<QSpinBox>("maxrede")->value(), 300);
    EXPECT_EQ(get<QComboBox>("saida2")->currentIndex(), 13);
    EXPECT_EQ(controller.reg(32210), 0x8000 | expected[9]) << "the controller keeps its own protection";
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

TEST_P(WriteBackEndToEnd, BothTicksSendClockThenMarkThenBlockAndAreConsumed)
{
    startOnLine();
    openPage();
    controller.clearWrites();
    page()->clockTick()->setChecked(true);
    page()->maintenanceTick()->setChecked(true);
    const QString maintenanceBefore = page()->lcd(5)->line1Txt() + page()->lcd(6)->line1Txt();
    const std::uint16_t hoursBefore = controller.reg(32506);
    ok(3);
    const auto& w = controller.writes();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].function, 16);
    EXPECT_EQ(w[0].first, R::clockFirst);
    ASSERT_EQ(w[0].values.size(), 7u);
    const int day = w[0].values[3], month = w[0].values[4], year = w[0].values[5];
    EXPECT_EQ(w[0].values[6], TClockBlock::weekday(day, month, year));
    EXPECT_GE(w[0].values[6], 1);
    EXPECT_LE(w[0].values[6], 7);
    EXPECT_EQ(w[0].exceptionCode, 0) << "the controller took the clock";
    EXPECT_EQ(controller.clock().day, day);
    EXPECT_EQ(w[1].function, 6);
    EXPECT_EQ(w[1].first, R::maintenanceMark);
    EXPECT_EQ(w[1].values, std::vector<std::uint16_t>{200});
    EXPECT_EQ(w[2].first, R::parameterWriteFirst);
    EXPECT_FALSE(page()->clockTick()->isChecked());
    EXPECT_FALSE(page()->maintenanceTick()->isChecked());
    // The mark moves the controller's next maintenance, and the page's lines follow it.
    EXPECT_NE(controller.reg(32506), hoursBefore);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return page()->lcd(5)->line1Txt() + page()->lcd(6)->line1Txt() != maintenanceBefore;
    }, waitMs));

    // A second sequence without new ticks sends the block alone.
    openPage();
    controller.clearWrites();
    ok(1);
    QTest::qWait(1000);
    ASSERT_EQ(controller.writes().size(), 1u);
    EXPECT_EQ(controller.writes()[0].first, R::parameterWriteFirst);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

TEST_P(WriteBackEndToEnd, RefusedOrUnansweredWritesAreReportedOnce)
{
    startOnLine();
    struct Case {
        std::uint8_t exception;
        const char* says;
    };
    for (const Case& c : {Case{2, "exceção 02: endereço inválido"}, Case{0, "sem resposta válida"}}) {
        SCOPED_TRACE(c.says);
        openPage();
        reports.clear();
        controller.clearWrites();
        page()->maintenanceTick()->setChecked(true);
        controller.faults() = TSimFaults{};
        controller.faults().exceptionCode = c.exception;
        controller.faults().noReply = c.exception == 0;
        page()->okButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports.join(u'\n').contains(QStringLiteral("parâmetros")); },
                                    waitMs))
            << reports.join(u'\n').toStdString();
        controller.faults() = TSimFaults{};
        QTest::qWait(1500);
        const QString all = reports.join(u'\n');
        EXPECT_TRUE(all.contains(QStringLiteral("Os parâmetros não foram gravados no controlador"))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("A próxima manutenção não foi marcada no controlador")))
            << all.toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.says))) << all.toStdString();
        EXPECT_EQ(all.count(QStringLiteral("Os parâmetros")), 1) << all.toStdString();
        EXPECT_FALSE(pageOpen()) << "the page closes as before; the report comes on top";
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().pollState == 2; }, waitMs));
    }
}

TEST_P(WriteBackEndToEnd, CancelaDuringTheSequenceStopsWhatHasNotLeft)
{
    startOnLine();
    openPage();
    controller.clearWrites();
    page()->clockTick()->setChecked(true);
    page()->maintenanceTick()->setChecked(true);
    page()->okButton()->click();
    // The clock leaves 50 ms after "Ok"; the mark and the block would follow 900 ms apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.writes().empty(); }, waitMs));
    page()->cancelButton()->click();
    QTest::qWait(2500);
    ASSERT_EQ(controller.writes().size(), 1u);
    EXPECT_EQ(controller.writes()[0].first, R::clockFirst);
    EXPECT_FALSE(pageOpen());
    EXPECT_TRUE(page()->maintenanceTick()->isChecked()) << "the mark was not sent, so its tick stays";
}

TEST_P(WriteBackEndToEnd, WithTheLinkClosedNothingIsSentAndThePageCloses)
{
    startOnLine();
    openPage();
    get<QAction>("Conectar1")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->linkState().linkOpen; }, waitMs));
    controller.clearWrites();
    page()->clockTick()->setChecked(true);
    page()->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pageOpen(); }, waitMs));
    QTest::qWait(200);
    EXPECT_TRUE(controller.writes().empty());
    EXPECT_TRUE(page()->clockTick()->isChecked()) << "a tick is only consumed by a send";
}

TEST_P(WriteBackEndToEnd, TypedValuesAreEncodedAsTheControllerReadsThem)
{
    startOnLine();
    openPage();
    controller.clearWrites();
    // 1003 typed into the CT ratio goes out as 1003 / 5, truncated.
    auto* rtc = get<QSpinBox>("rtc");
    rtc->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(rtc, QStringLiteral("1003"));
    rtc->interpretText();
    ASSERT_EQ(rtc->value(), 1003);
    ok(1);
    EXPECT_EQ(controller.writes()[0].values[13], 200);
}

TEST(WriteBackFailure, ASendThatRaisesStopsTheSequenceAndKeepsThePage)
{
    struct Refusing : TControllerLink {
        int writes = 0;
        void readHoldingRegisters(std::uint16_t, std::uint16_t) override {}
        void writeSingleRegister(std::uint16_t, std::uint16_t, TWritePurpose) override { fail(); }
        void writeMultipleRegisters(std::uint16_t, std::span<const std::uint16_t>, TWritePurpose) override { fail(); }
        void forgetPendingWrites() override {}
        void fail()
        {
            ++writes;
            throw std::runtime_error("Connection is not active");
        }
    };
    QTemporaryDir dir;
    QStringList reports;
    ErrorReport::setSink([&](const QString& m) { reports.append(m); });
    TSimController controller;
    TSimTcpServer server(controller);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TLinkOptions o;
    o.mode = TLinkMode::Tcp;
    o.tcpHost = QStringLiteral("127.0.0.1");
    o.tcpPort = server.serverPort();
    o.connectAtStart = true;
    o.settingsPath = dir.filePath(QStringLiteral("R47Series.ini"));
    {
        TForm1 form(o);
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.linkState().liveBlock; }, waitMs));
        form.findChild<QAction*>(QStringLiteral("Parametrizao1"))->trigger();
        auto* tab1 = form.findChild<QWidget*>(QStringLiteral("tab1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab1->isVisible(); }, waitMs));
        form.findChild<QSpinBox*>(QStringLiteral("maxrede"))->setValue(333);
        Refusing refusing;
        form.setControllerLink(&refusing);
        form.parameterPage()->okButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, waitMs));
        QTest::qWait(2000); // further ticks would try again
        EXPECT_EQ(refusing.writes, 1);
        EXPECT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
        EXPECT_TRUE(reports.value(0).contains(QStringLiteral("não foram enviados")));
        EXPECT_TRUE(tab1->isVisible());
        EXPECT_EQ(form.findChild<QSpinBox*>(QStringLiteral("maxrede"))->value(), 333);
        EXPECT_FALSE(form.findChild<QTimer*>(QStringLiteral("Timer7"))->isActive());
        form.setControllerLink(nullptr);
    }
    ErrorReport::setSink({});
}
