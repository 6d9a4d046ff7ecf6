// The fleet's background poll against simulated controllers: three units
// behind one TCP port, two on their own ports and two on one
// pseudo-terminal, each row showing its own unit; a unit silenced while the
// others keep updating; alarms told; and the panel's own session on a line
// the fleet polls, whose requests never wait for more than the one fleet
// request already on the wire.
#include "fleet/AlarmNotifier.h"
#include "fleet/FleetPoller.h"
#include "fleet/LinePool.h"
#include "fleet/SharedLine.h"
#include "link/ControllerSession.h"
#include "link/FrameBus.h"
#include "panel/DisplayDecode.h"
#include "panel/LedDecode.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"
#include "sim/SimTcpServer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int fleetWaitMs = 15000;
constexpr int fastPollMs = 150;
constexpr int replyTimeoutMs = 150;

class TRecordingNotifier : public TAlarmNotifier {
public:
    void notify(const TFleetEvent& event) override { events.push_back(event); }
    bool has(const QString& unit, TFleetEvent::TKind kind) const
    {
        return std::any_of(events.begin(), events.end(),
                           [&](const TFleetEvent& e) { return e.unit == unit && e.kind == kind; });
    }
    std::vector<TFleetEvent> events;
};

// One simulated unit and where the fleet finds it.
struct TSimUnit {
    QString name;
    TSimController* sim = nullptr;
};

class FleetOfSevenUnits : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Line A: units 1, 2 and 3 behind one port; lines B and C: one unit
        // each on its own port; line D: units 1 and 2 on one pseudo-terminal.
        for (std::uint8_t address : {1, 2, 3})
            units.push_back({QStringLiteral("A%1").arg(address), lineA.addUnit(address)});
        ASSERT_TRUE(serverA.listen(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(serverB.listen(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(serverC.listen(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(pty.open()) << pty.errorString().toStdString();
        for (TSimClock* clock : {&serverA.clock(), &serverB.clock(), &serverC.clock(), &pty.clock()})
            clock->stop(); // the registers hold still, so a row can be compared with them
        members.clear();
        for (std::uint8_t address : {1, 2, 3})
            members.push_back(member(QStringLiteral("A%1").arg(address), tcp(serverA), address));
        lineB.addUnit(1);
        lineC.addUnit(5);
        lineD.addUnit(1);
        lineD.addUnit(2);
        units.push_back({QStringLiteral("B"), lineB.unit(1)});
        units.push_back({QStringLiteral("C"), lineC.unit(5)});
        units.push_back({QStringLiteral("D1"), lineD.unit(1)});
        units.push_back({QStringLiteral("D2"), lineD.unit(2)});
        members.push_back(member(QStringLiteral("B"), tcp(serverB), 1));
        members.push_back(member(QStringLiteral("C"), tcp(serverC), 5));
        TLinkDescription serial;
        serial.transport = TLinkDescription::TTransport::serial;
        serial.serialPort = pty.slavePath();
        serial.replyTimeoutMs = replyTimeoutMs;
        members.push_back(member(QStringLiteral("D1"), serial, 1));
        members.push_back(member(QStringLiteral("D2"), serial, 2));
        // Every unit its own series number, and some of them another state.
        std::uint16_t series = 501;
        for (const TSimUnit& u : units)
            u.sim->setSeriesNumber(series++);
        lineA.unit(2)->setModelCode(4);
        lineA.unit(3)->pressKey(TSimController::keyManual);
        lineB.unit(1)->setMainsFailed(true);
        lineD.unit(2)->pressKey(TSimController::keyInhibit);

        poller.setNotifier(&notifier);
        poller.setMembers(members);
    }

    TLinkDescription tcp(const TSimTcpServer& server) const
    {
        TLinkDescription d;
        d.port = server.serverPort();
        d.replyTimeoutMs = replyTimeoutMs;
        return d;
    }

    static TFleetMember member(const QString& name, const TLinkDescription& link, std::uint8_t unit)
    {
        return TFleetMember{name, link, unit, fastPollMs};
    }

    std::size_t indexOf(const QString& name) const
    {
        for (std::size_t i = 0; i < poller.size(); ++i)
            if (poller.status(i).name == name)
                return i;
        ADD_FAILURE() << "no row " << name.toStdString();
        return 0;
    }
    const TFleetUnitStatus& row(const QString& name) const { return poller.status(indexOf(name)); }
    TSimController& sim(const QString& name) const
    {
        return *std::find_if(units.begin(), units.end(), [&](const TSimUnit& u) { return u.name == name; })->sim;
    }

    // The row says what the unit's registers say.
    bool showsItsUnit(const TSimUnit& u) const
    {
        const TFleetUnitStatus& s = row(u.name);
        const TSimController& c = *u.sim;
        return s.hasValues && s.seriesNumber == c.reg(32505) && s.modelCode == c.reg(32501) &&
               s.stateText == TDisplayDecode::stateText(c.reg(32147), c.reg(32130)).trimmed() &&
               s.mainsVoltage[0] == c.reg(32101) && s.generatorVoltage[0] == c.reg(32104) &&
               s.loadCurrent[2] == c.reg(32115) && s.generatorFrequency == c.reg(32116) / 10.0 &&
               s.batteryVoltage == c.reg(32120) / 10.0 &&
               s.totalKw == static_cast<std::int16_t>(c.reg(32149)) / 10.0 &&
               s.hoursToMaintenance == c.reg(32506) &&
               s.modeCode == TLedDecode::decode(c.reg(32133), 0).modeCode &&
               s.alarm == ((c.reg(32133) & (1u << 12)) != 0) &&
               s.nextMaintenance ==
                   TDisplayDecode::maintenanceLine(c.reg(32506), c.reg(32507), c.reg(32508), c.reg(32509));
    }

    bool allShowTheirUnits() const
    {
        return std::all_of(units.begin(), units.end(), [this](const TSimUnit& u) { return showsItsUnit(u); });
    }

    TSimLine lineA, lineB, lineC, lineD;
    TSimTcpServer serverA{lineA}, serverB{lineB}, serverC{lineC};
    TSimPtyServer pty{lineD};
    std::vector<TSimUnit> units;
    std::vector<TFleetMember> members;
    TLinePool pool;
    TFleetPoller poller{pool};
    TRecordingNotifier notifier;
};

} // namespace

TEST_F(FleetOfSevenUnits, EachRowShowsItsOwnUnit)
{
    EXPECT_EQ(poller.lineCount(), 4u);
    poller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return allShowTheirUnits(); }, fleetWaitMs));
    EXPECT_EQ(pool.lineCount(), 4u);
    EXPECT_EQ(serverA.connectionCount(), 1) << "the three units behind one port share one connection";
    for (const TSimUnit& u : units) {
        SCOPED_TRACE(u.name.toStdString());
        const TFleetUnitStatus& s = row(u.name);
        EXPECT_EQ(s.linkState, TLinkOpenState::open);
        EXPECT_FALSE(s.silent);
        EXPECT_TRUE(s.lastValidReply.isValid());
        EXPECT_GE(s.counters.answered, 2u);
        EXPECT_EQ(s.counters.timeouts + s.counters.invalid + s.counters.exceptions, 0u);
    }
    EXPECT_EQ(row(QStringLiteral("A2")).modelCode, 4);
    EXPECT_EQ(row(QStringLiteral("A3")).modeText, QStringLiteral("Manual"));
    EXPECT_EQ(row(QStringLiteral("D2")).modeText, QStringLiteral("Inibido"));
    EXPECT_EQ(row(QStringLiteral("A1")).modeText, QStringLiteral("Automatico"));
    EXPECT_NE(row(QStringLiteral("B")).mainsVoltage, row(QStringLiteral("A1")).mainsVoltage) << "the mains failure of B";

    // The values follow the units as they change.
    lineA.unit(1)->pressKey(TSimController::keyManual);
    lineD.unit(2)->pressKey(TSimController::keyAutomatic);
    ASSERT_TRUE(QTest::qWaitFor([&] { return allShowTheirUnits(); }, fleetWaitMs));
    EXPECT_EQ(row(QStringLiteral("A1")).modeText, QStringLiteral("Manual"));
    EXPECT_EQ(row(QStringLiteral("D2")).modeText, QStringLiteral("Automatico"));
    EXPECT_TRUE(notifier.events.empty()) << "events with no alarm and no silence";
}

// A unit silenced at run time is marked within three of its polls and told;
// the others, on its own line too, keep being answered.
TEST_F(FleetOfSevenUnits, ASilencedUnitIsMarkedAndToldWhileTheOthersKeepUpdating)
{
    poller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return allShowTheirUnits(); }, fleetWaitMs));
    for (const QString& name : {QStringLiteral("A2"), QStringLiteral("D1")}) {
        SCOPED_TRACE(name.toStdString());
        std::size_t pollsAtSilence = 0;
        const std::uint64_t requestsBefore = row(name).counters.requests;
        const std::uint64_t answeredBefore = row(name).counters.answered;
        poller.onEvent = [&](const TFleetEvent& e) {
            if (e.unit == name && e.kind == TFleetEvent::TKind::wentSilent)
                pollsAtSilence = row(name).counters.timeouts;
        };
        sim(name).faults().noReply = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return row(name).silent; }, fleetWaitMs));
        // Every poll after the fault ends with its status read timing out; a
        // poll under way when it came may end with its live read's.
        EXPECT_LE(pollsAtSilence, 4u);
        EXPECT_GE(pollsAtSilence, 3u);
        EXPECT_LE(row(name).counters.requests - requestsBefore, 5u);
        EXPECT_LE(row(name).counters.answered - answeredBefore, 1u);
        EXPECT_TRUE(notifier.has(name, TFleetEvent::TKind::wentSilent));
        EXPECT_EQ(poller.alarmLog().events().back().unit, name);
        EXPECT_EQ(poller.alarmLog().events().back().kind, TFleetEvent::TKind::wentSilent);

        std::vector<std::uint64_t> answered;
        for (const TSimUnit& u : units)
            answered.push_back(row(u.name).counters.answered);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (std::size_t i = 0; i < units.size(); ++i)
                    if (units[i].name != name && row(units[i].name).counters.answered < answered[i] + 4)
                        return false;
                return true;
            },
            fleetWaitMs))
            << "the other units stopped being answered";
        for (const TSimUnit& u : units)
            EXPECT_EQ(row(u.name).silent, u.name == name) << u.name.toStdString();

        sim(name).faults().noReply = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !row(name).silent; }, fleetWaitMs));
        EXPECT_TRUE(notifier.has(name, TFleetEvent::TKind::cameBack));
        poller.onEvent = nullptr;
    }
}

TEST_F(FleetOfSevenUnits, AnAlarmIsToldWhenRaisedAndWhenCleared)
{
    poller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return allShowTheirUnits(); }, fleetWaitMs));
    lineA.unit(3)->raiseAlarm(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(QStringLiteral("A3")).alarm; }, fleetWaitMs));
    ASSERT_FALSE(notifier.events.empty());
    const TFleetEvent raised = notifier.events.back();
    EXPECT_EQ(raised.unit, QStringLiteral("A3"));
    EXPECT_EQ(raised.kind, TFleetEvent::TKind::alarmRaised);
    EXPECT_EQ(raised.stateText, QStringLiteral("Alta Temperatura"));
    EXPECT_TRUE(raised.time.isValid());
    for (const TSimUnit& u : units)
        EXPECT_EQ(row(u.name).alarm, u.name == QStringLiteral("A3")) << u.name.toStdString();

    lineA.unit(3)->pressKey(TSimController::keyReset);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row(QStringLiteral("A3")).alarm; }, fleetWaitMs));
    EXPECT_EQ(notifier.events.back().kind, TFleetEvent::TKind::alarmCleared);
    EXPECT_EQ(poller.alarmLog().size(), 2u);
    EXPECT_EQ(notifier.events.size(), 2u);
}

// A line that will not open: its units count each poll that falls due as
// one without a reply, go silent, and the line is tried again.
TEST(FleetLineDown, UnitsOfALineThatWillNotOpenGoSilentAndTheLineIsTriedAgain)
{
    quint16 deadPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    TLinkDescription d;
    d.port = deadPort;
    d.replyTimeoutMs = replyTimeoutMs;
    TLinePool pool;
    TFleetPoller poller(pool);
    TRecordingNotifier notifier;
    poller.setNotifier(&notifier);
    poller.setReopenAfterMs(200);
    poller.setMembers({TFleetMember{QStringLiteral("Longe"), d, 1, 100}});
    poller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return poller.status(0).silent; }, fleetWaitMs));
    // Tried again every 200 ms: failed, or opening once more.
    EXPECT_NE(poller.status(0).linkState, TLinkOpenState::open);
    EXPECT_NE(poller.status(0).linkState, TLinkOpenState::closed);
    EXPECT_TRUE(notifier.has(QStringLiteral("Longe"), TFleetEvent::TKind::wentSilent));

    // Something listens there now: the next attempt opens the line.
    TSimController unit;
    TSimTcpServer server(unit);
    if (!server.listen(QHostAddress::LocalHost, deadPort))
        GTEST_SKIP() << "the port was taken meanwhile";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !poller.status(0).silent; }, fleetWaitMs));
    EXPECT_EQ(poller.status(0).linkState, TLinkOpenState::open);
    EXPECT_TRUE(notifier.has(QStringLiteral("Longe"), TFleetEvent::TKind::cameBack));
}

namespace {
// The panel's link on a line the fleet polls, noting where on the wire each
// of its requests was asked for.
class TPanelLink : public TLineUser {
public:
    using TLineUser::TLineUser;
    void send(const TLinkRequest& request) override
    {
        if (onAsk)
            onAsk(request);
        TLineUser::send(request);
    }
    std::function<void(const TLinkRequest&)> onAsk;
};
} // namespace

// The window's session on unit 2 of a gateway whose other units the fleet
// keeps busy: each of the session's requests is the next frame on the wire
// (at most the fleet request already there goes first), and the fleet's row
// of unit 2 is kept by the session's reads instead of polls of its own.
TEST(PanelOnAFleetLine, ThePanelsPollWaitsForNoMoreThanOneFleetRequest)
{
    TSimLine line;
    for (std::uint8_t address : {1, 2, 3}) {
        TSimController* unit = line.addUnit(address);
        unit->setSeriesNumber(static_cast<std::uint16_t>(700 + address));
        unit->faults().delayMs = 20; // each request takes the line a while
    }
    TSimTcpServer server(line);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TLinkDescription d;
    d.port = server.serverPort();
    d.replyTimeoutMs = 500;
    TLinePool pool;
    TFleetPoller poller(pool);
    // Units 1 and 3 as often as the line allows; unit 2 less often than the panel polls it.
    poller.setMembers({TFleetMember{QStringLiteral("U1"), d, 1, 10}, TFleetMember{QStringLiteral("U2"), d, 2, 1500},
                       TFleetMember{QStringLiteral("U3"), d, 3, 10}});
    poller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return poller.status(1).hasValues; }, fleetWaitMs));

    TPanelLink panel(pool.line(TLinePool::lineKey(d)), 2);
    struct TFrame {
        std::uint8_t unit;
    };
    std::vector<TFrame> sent;
    std::vector<std::size_t> askedAt; // frames on the wire when the panel asked
    TFrameBus bus;
    bus.subscribe([&](const TFrameEvent& e) {
        if (e.kind == TFrameKind::sent && !e.bytes.empty())
            sent.push_back({e.bytes[0]});
    });
    panel.setFrameBus(&bus);
    panel.onAsk = [&](const TLinkRequest& r) {
        EXPECT_EQ(r.unit, 2);
        askedAt.push_back(sent.size());
    };
    TControllerSession session(panel, 2);
    session.listenToLink();
    panel.open();
    ASSERT_TRUE(panel.isOpen()) << "the line is the fleet's, open already";
    session.start();
    const std::uint64_t fleetPollsOfUnit2 = poller.status(1).counters.requests;
    QTest::qWait(4500);
    session.stop();

    EXPECT_GE(session.validReplies(), 4u) << "the panel's one-second poll was starved";
    ASSERT_GE(askedAt.size(), 4u);
    for (std::size_t i = 0; i < askedAt.size(); ++i) {
        ASSERT_LT(askedAt[i], sent.size());
        EXPECT_EQ(sent[askedAt[i]].unit, 2) << "request " << i << " of the panel waited behind a fleet request "
                                            << "that left after it was asked";
    }
    const auto fleetFrames = std::count_if(sent.begin(), sent.end(), [](const TFrame& f) { return f.unit != 2; });
    EXPECT_GT(fleetFrames, 40) << "the fleet did not keep the line busy: the test proves nothing";
    EXPECT_EQ(poller.status(1).counters.requests, fleetPollsOfUnit2)
        << "the fleet polled the unit the panel keeps";
    EXPECT_EQ(poller.status(1).seriesNumber, 702);
    EXPECT_GT(poller.status(1).lastValidReply, QDateTime::currentDateTime().addSecs(-2));
}

// A reload keeps the units that did not change (their counters go on, their
// line's connection stays), drops the ones that left and polls the new ones.
TEST_F(FleetOfSevenUnits, AReloadKeepsTheUnchangedUnitsAndTheirConnections)
{
    poller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return allShowTheirUnits(); }, fleetWaitMs));
    const std::uint64_t a1Before = row(QStringLiteral("A1")).counters.requests;
    std::vector<TFleetMember> next = members;
    next.erase(next.begin() + 1); // A2 leaves
    next.erase(std::remove_if(next.begin(), next.end(), [](const TFleetMember& m) { return m.name == u"C"; }),
               next.end());
    next.push_back(member(QStringLiteral("C-novo"), tcp(serverC), 5));
    lineA.addUnit(9);
    next.push_back(member(QStringLiteral("A9"), tcp(serverA), 9));
    poller.reload(next);

    EXPECT_TRUE(poller.running());
    ASSERT_EQ(poller.size(), next.size());
    EXPECT_GE(row(QStringLiteral("A1")).counters.requests, a1Before) << "a kept unit starts again from zero";
    EXPECT_TRUE(row(QStringLiteral("A1")).hasValues);
    EXPECT_FALSE(row(QStringLiteral("C-novo")).hasValues);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(QStringLiteral("A9")).hasValues && row(QStringLiteral("C-novo")).hasValues; },
                                fleetWaitMs));
    EXPECT_EQ(row(QStringLiteral("A9")).seriesNumber, lineA.unit(9)->reg(32505));
    EXPECT_EQ(serverA.connectionCount(), 1) << "line A was closed and opened again";
    EXPECT_EQ(pool.lineCount(), 4u);
}

// A key goes to its own unit on a shared line, between the fleet's reads.
TEST_F(FleetOfSevenUnits, AKeyIsWrittenToItsUnitAndItsOutcomeTold)
{
    std::vector<std::tuple<std::size_t, std::uint8_t, bool>> done;
    poller.onKeyDone = [&](std::size_t index, std::uint8_t code, const TLinkOutcome& outcome) {
        done.emplace_back(index, code, outcome.ok());
    };
    poller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return allShowTheirUnits(); }, fleetWaitMs));
    ASSERT_TRUE(poller.pressKey(indexOf(QStringLiteral("A2")), TSimController::keyManual));
    ASSERT_TRUE(poller.pressKey(indexOf(QStringLiteral("D2")), TSimController::keyReset));
    EXPECT_FALSE(poller.pressKey(poller.size(), 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 2; }, fleetWaitMs));
    EXPECT_EQ(lineA.unit(2)->lastKeyCode(), TSimController::keyManual);
    EXPECT_EQ(lineA.unit(1)->lastKeyCode(), -1);
    EXPECT_EQ(lineA.unit(3)->lastKeyCode(), TSimController::keyManual) << "set up so by the fixture";
    EXPECT_EQ(lineD.unit(2)->lastKeyCode(), TSimController::keyReset);
    // The two lines end their writes in either order.
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, (std::vector<std::tuple<std::size_t, std::uint8_t, bool>>{
                        {indexOf(QStringLiteral("A2")), std::uint8_t{TSimController::keyManual}, true},
                        {indexOf(QStringLiteral("D2")), std::uint8_t{TSimController::keyReset}, true}}));
}
