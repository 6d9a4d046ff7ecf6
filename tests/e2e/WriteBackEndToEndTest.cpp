// "Ok" on the parameter page against the simulated controller, over loopback
// TCP and over a pseudo-terminal: what the controller receives, in which
// order, and what the user is told when it does not take a write.
#include "FindNamed.h"
#include "DialogAnswerer.h"
#include "SimulatorWindow.h"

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
#include <QDateTime>
#include <QFileDialog>
#include <QHostAddress>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

namespace R = ControllerRegisters;

namespace {

using LinkHarness::waitMs;

class WriteBackEndToEnd : public SimulatorWindowOnLink {
protected:
    // The sequence's real pace (50 ms, then 900 ms apart) for the tests whose
    // point depends on it; the others step through it quickly.
    enum class TPace { real, quick };
    void startOnLine(TPace pace)
    {
        if (pace == TPace::quick)
            writeBackFirstStepMs = writeBackNextStepMs = LinkHarness::quickWriteBackStepMs;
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

INSTANTIATE_TEST_SUITE_P(Links, WriteBackEndToEnd, ::testing::Values(TSimLink::tcp, TSimLink::rtu),
                         simLinkName);

TEST_P(WriteBackEndToEnd, OkWritesTheBlockAndTheNextReadShowsIt)
{
    controller.protect(32210);
    startOnLine(TPace::quick);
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
    EXPECT_EQ(form->linkState().pollState, TPollState::statusWithoutCode);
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
    startOnLine(TPace::quick);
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

// A write that is not simply acknowledged is read back before anything is
// said: a late acknowledgment is a write, a refusal or a read-back without the
// new values is not, and a link gone before any answer leaves it unknown. Only a
// confirmed write closes the page; otherwise the edits stay for another "Ok".
TEST_P(WriteBackEndToEnd, UnconfirmedWritesAreReadBackAndThePageKeepsTheEdits)
{
    const bool serial = linkMode() == TLinkMode::Serial;
    struct Case {
        const char* name;
        std::function<void(TSimFaults&)> fault;
        bool written;      // the controller holds the new values
        bool pageKept;     // the page stays open with the edits
        const char* says;  // in the report (or the status bar when written)
    };
    const Case cases[] = {
        // Acknowledged 1.5 s late (2.5 s on the serial line, past the master's one retry).
        {"late acknowledgment", [&](TSimFaults& f) { f.writeDelayMs = serial ? 2500 : 1500; }, true, false,
         "a confirmação não chegou a tempo, mas a leitura de volta mostra o que foi enviado"},
        {"refused", [](TSimFaults& f) { f.exceptionCode = 2; f.writesOnly = true; }, false, true,
         "Os parâmetros não foram gravados no controlador: o controlador recusou a escrita (exceção 02"},
        // Neither the write nor the serial master's retry arrives; the read-back shows the old values.
        {"lost on the way", [](TSimFaults& f) { f.noReply = true; f.writesOnly = true; f.remaining = 2; }, false, true,
         "Os parâmetros não foram gravados no controlador: sem resposta válida do controlador em 1000 ms; "
         "a leitura de volta mostra outros valores em 32202"},
    };
    startOnLine(TPace::quick);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openPage();
        reports.clear();
        form->statusBar()->clearMessage();
        controller.clearWrites();
        const std::uint16_t before = controller.reg(32202);
        const std::uint16_t wanted = before == 300 ? 301 : 300;
        get<QSpinBox>("maxrede")->setValue(wanted);
        controller.faults() = TSimFaults{};
        c.fault(controller.faults());
        page()->okButton()->click();
        EXPECT_TRUE(get("transf")->isVisible()) << "the transfer is shown while it is confirmed";
        if (c.pageKept) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, waitMs));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !pageOpen(); }, waitMs)) << reports.join(u'\n').toStdString();
        }
        controller.faults() = TSimFaults{};
        const QString said = reports.join(u'\n') + form->statusBar()->currentMessage();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
        EXPECT_EQ(controller.reg(32202) & 0x7FFF, c.written ? wanted : before);
        EXPECT_EQ(pageOpen(), c.pageKept);
        EXPECT_FALSE(get("transf")->isVisible());
        if (c.pageKept) {
            EXPECT_TRUE(said.contains(QStringLiteral("A página continua aberta com as alterações")));
            EXPECT_EQ(get<QSpinBox>("maxrede")->value(), wanted) << "the edits stay";
            EXPECT_TRUE(page()->okButton()->isEnabled());
            // "Ok" again, with the controller well: written, and the page closes.
            ok(1);
            EXPECT_EQ(controller.reg(32202) & 0x7FFF, wanted);
        } else {
            EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
        }
    }
}

TEST_P(WriteBackEndToEnd, LateClockAndMarkAreConfirmedByTheirReadBacks)
{
    // At the real pace each write is still waiting for its late answer when the next leaves.
    startOnLine(TPace::real);
    openPage();
    controller.clearWrites();
    reports.clear();
    page()->clockTick()->setChecked(true);
    page()->maintenanceTick()->setChecked(true);
    // Every write is acknowledged 1.5 s late. Over TCP the controller takes all
    // three and each is confirmed by its read-back. On the serial line the
    // master's one retry may catch a late reply, and a request sent while the
    // controller is still busy is not heard at all: whatever the timing, what
    // the user is told of each write must match what the controller holds.
    // Each write must change what the controller shows, so its read-back can tell.
    controller.setClock(QDateTime::currentDateTime().addSecs(3 * 3600));
    get<QSpinBox>("maxrede")->setValue(controller.reg(32202) == 300 ? 301 : 300);
    controller.faults().writeDelayMs = 1500;
    page()->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pageOpen() || !reports.isEmpty(); }, 2 * waitMs))
        << controller.writes().size() << " writes, read-back " << int(form->linkState().readBack);
    controller.faults() = TSimFaults{};
    const QString said = reports.join(u'\n') + form->statusBar()->currentMessage();
    struct Write {
        std::uint16_t first;
        const char* written;
        const char* notWritten;
    };
    const Write writes[] = {
        {R::clockFirst, "O relógio do controlador foi acertado", "O relógio do controlador não foi acertado"},
        {R::maintenanceMark, "A próxima manutenção foi marcada", "A próxima manutenção não foi marcada"},
        {R::parameterWriteFirst, "Os parâmetros foram gravados", "Os parâmetros não foram gravados"},
    };
    bool all = true;
    for (const Write& w : writes) {
        const bool arrived = std::any_of(controller.writes().begin(), controller.writes().end(),
                                         [&](const auto& r) { return r.first == w.first; });
        all = all && arrived;
        EXPECT_FALSE(said.contains(QString::fromUtf8(arrived ? w.notWritten : w.written))) << said.toStdString();
    }
    EXPECT_EQ(pageOpen(), !all) << said.toStdString();
    if (linkMode() == TLinkMode::Tcp) {
        EXPECT_TRUE(all);
        EXPECT_EQ(said.count(QStringLiteral("a leitura de volta mostra o que foi enviado")), 3) << said.toStdString();
    }
}

// The link goes while the controller has the block but before it answers:
// nobody can know, and the user is told so, with the page and its edits kept.
// Connecting again and "Ok" then writes it.
TEST_P(WriteBackEndToEnd, LinkLostDuringTheWriteLeavesItUnknownAndThePageOpen)
{
    startOnLine(TPace::quick);
    openPage();
    reports.clear();
    controller.clearWrites();
    const std::uint16_t wanted = controller.reg(32202) == 300 ? 301 : 300;
    get<QSpinBox>("maxrede")->setValue(wanted);
    if (linkMode() == TLinkMode::Tcp)
        controller.faults().dropOnWrite = true;
    else
        controller.faults().writeDelayMs = 3000;
    page()->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.writes().empty(); }, waitMs));
    if (linkMode() == TLinkMode::Serial)
        form->modbusConnection()->Close(); // the adapter pulled out
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return reports.join(u'\n').contains(QStringLiteral("Não se sabe se os parâmetros foram gravados"));
    }, waitMs)) << reports.join(u'\n').toStdString();
    controller.faults() = TSimFaults{};
    EXPECT_TRUE(reports.join(u'\n').contains(QStringLiteral("a ligação caiu antes da confirmação")));
    EXPECT_TRUE(pageOpen());
    EXPECT_EQ(get<QSpinBox>("maxrede")->value(), wanted);
    EXPECT_FALSE(get("transf")->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return form->findChild<QMenu*>(QStringLiteral("comunic1"))->menuAction()->isEnabled(); }, waitMs))
        << "with the link gone, the user can connect again from the open page";
    controller.clearWrites();
    get<QAction>("Conectar1")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().liveBlock && form->linkState().passwordAccepted; }, waitMs));
    ok(1);
    EXPECT_EQ(controller.reg(32202) & 0x7FFF, wanted);
}

TEST_P(WriteBackEndToEnd, CancelaDuringTheSequenceStopsWhatHasNotLeft)
{
    startOnLine(TPace::real);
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
    startOnLine(TPace::quick);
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
    startOnLine(TPace::quick);
    openPage();
    controller.clearWrites();
    // 1003 typed into the CT ratio is taken down to 1000, a ratio the
    // controller can hold (it keeps ratio / 5): the box shows what goes out.
    auto* rtc = get<QSpinBox>("rtc");
    rtc->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(rtc, QStringLiteral("1003"));
    rtc->interpretText();
    ASSERT_EQ(rtc->value(), 1000);
    EXPECT_EQ(rtc->text(), "1000");
    ok(1);
    EXPECT_EQ(controller.writes()[0].values[13], 200);
}

namespace {
using WriteBackFailure = SimulatorWindow;
} // namespace

TEST_F(WriteBackFailure, ASendThatRaisesStopsTheSequenceAndKeepsThePage)
{
    struct Refusing : TControllerLink {
        int writes = 0;
        void readHoldingRegisters(std::uint16_t, std::uint16_t) override {}
        void writeSingleRegister(std::uint16_t, std::uint16_t, TWritePurpose) override { fail(); }
        void writeMultipleRegisters(std::uint16_t, std::span<const std::uint16_t>, TWritePurpose) override { fail(); }
        void forgetPendingWrites() override {}
        int replyTimeoutMs() const override { return 1000; }
        void fail()
        {
            ++writes;
            throw std::runtime_error("Connection is not active");
        }
    };
    writeBackFirstStepMs = writeBackNextStepMs = LinkHarness::quickWriteBackStepMs;
    {
        show(options(true));
        TForm1& form = *this->form;
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.linkState().liveBlock; }, waitMs));
        form.findChild<QAction*>(QStringLiteral("Parametrizao1"))->trigger();
        auto* tab1 = form.findChild<QWidget*>(QStringLiteral("tab1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab1->isVisible(); }, waitMs));
        form.findChild<QSpinBox*>(QStringLiteral("maxrede"))->setValue(333);
        Refusing refusing;
        form.setControllerLink(&refusing);
        form.parameterPage()->okButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, waitMs));
        QTest::qWait(20 * LinkHarness::quickWriteBackStepMs); // further ticks would try again
        EXPECT_EQ(refusing.writes, 1);
        EXPECT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
        EXPECT_TRUE(reports.value(0).contains(QStringLiteral("não foram enviados")));
        EXPECT_TRUE(tab1->isVisible());
        EXPECT_EQ(form.findChild<QSpinBox*>(QStringLiteral("maxrede"))->value(), 333);
        EXPECT_FALSE(form.findChild<QTimer*>(QStringLiteral("Timer7"))->isActive());
        form.setControllerLink(nullptr);
        this->form.reset();
    }
}
