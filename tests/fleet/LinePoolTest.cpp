// One link per line for all its users: the pool hands the same line to
// every description of it, each user hears its own outcomes, and the line
// stays open while anyone wants it.
#include "fleet/LinePool.h"
#include "fleet/SharedLine.h"
#include "link/SerialControllerLink.h"
#include "modbus/ModbusConnection.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"
#include "sim/SimTcpServer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using TKind = TLinkOutcome::TKind;
constexpr int poolWaitMs = 10000;

struct TRead {
    std::uint8_t unit = 0;
    std::uint16_t first = 0;
    TLinkOutcome outcome;
};

// Every read outcome a user hears, its own and the others'.
struct TEar {
    std::vector<TRead> own;
    std::vector<TRead> others;
    void listen(TLineUser& user)
    {
        user.onReadDone = [this](std::uint8_t unit, std::uint16_t first, std::uint16_t, const TLinkOutcome& o) {
            own.push_back({unit, first, o});
        };
        user.onOthersReadDone = [this](std::uint8_t unit, std::uint16_t first, std::uint16_t,
                                       const TLinkOutcome& o) { others.push_back({unit, first, o}); };
    }
};

TLinkDescription tcp(quint16 port)
{
    TLinkDescription d;
    d.port = port;
    d.replyTimeoutMs = 300;
    return d;
}

class SharedTcpLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (std::uint8_t address : {1, 2, 7})
            line.addUnit(address)->setParameter(32201, static_cast<std::uint16_t>(address * 100));
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        server.clock().stop();
    }

    std::unique_ptr<TLineUser> openUser(std::uint8_t unit)
    {
        auto user = pool.acquire(tcp(server.serverPort()), unit);
        user->open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return user->isOpen(); }, poolWaitMs));
        return user;
    }

    TSimLine line;
    TSimTcpServer server{line};
    TLinePool pool;
};

} // namespace

TEST(LinePool, DescriptionsOfOneLineHaveOneKey)
{
    struct TCase {
        TLinkDescription a, b;
        bool same;
    };
    const auto serial = [](const char* port, std::uint32_t baud = 19200) {
        TLinkDescription d;
        d.transport = TLinkDescription::TTransport::serial;
        d.serialPort = QString::fromLatin1(port);
        d.baud = baud;
        return d;
    };
    TLinkDescription otherUnit = tcp(5905);
    otherUnit.unit = 9;
    TLinkDescription upper = tcp(5905);
    upper.host = QStringLiteral("LOCALHOST");
    TLinkDescription lower = tcp(5905);
    lower.host = QStringLiteral("localhost");
    const std::vector<TCase> cases{
        {tcp(5905), otherUnit, true},
        {tcp(5905), tcp(5906), false},
        {upper, lower, true},
        {serial("ttyUSB0"), serial("/dev/ttyUSB0", 9600), true},
        {serial("COM1"), serial("/dev/ttyS0"), true},
        {serial("ttyUSB0"), serial("ttyUSB1"), false},
        {serial("ttyUSB0"), tcp(5905), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TLinePool::lineKey(c.a) == TLinePool::lineKey(c.b), c.same)
            << TLinePool::lineKey(c.a).toStdString() << " / " << TLinePool::lineKey(c.b).toStdString();
}

// Two users of one gateway: one connection, and each hears the outcomes of
// its own requests (a read of the same unit and block included) and sees the other's.
TEST_F(SharedTcpLine, UsersShareOneConnectionAndHearTheirOwnOutcomes)
{
    const auto panel = openUser(2);
    const auto fleet = openUser(1);
    EXPECT_EQ(&panel->line(), &fleet->line());
    EXPECT_EQ(pool.lineCount(), 1u);
    EXPECT_EQ(server.connectionCount(), 1);
    TEar panelEar, fleetEar;
    panelEar.listen(*panel);
    fleetEar.listen(*fleet);

    panel->readHoldingRegisters(32201, 1); // its own unit, 2
    fleet->readHoldingRegisters(2, 32201, 1);
    fleet->readHoldingRegisters(7, 32201, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fleetEar.own.size() == 2 && panelEar.own.size() == 1; }, poolWaitMs));
    QTest::qWait(100);
    ASSERT_EQ(panelEar.own.size(), 1u);
    EXPECT_EQ(panelEar.own[0].unit, 2);
    EXPECT_EQ(panelEar.own[0].outcome.words, std::vector<std::uint16_t>{200});
    ASSERT_EQ(fleetEar.own.size(), 2u);
    EXPECT_EQ(fleetEar.own[0].outcome.words, std::vector<std::uint16_t>{200});
    EXPECT_EQ(fleetEar.own[1].unit, 7);
    EXPECT_EQ(fleetEar.own[1].outcome.words, std::vector<std::uint16_t>{700});
    EXPECT_EQ(fleetEar.others.size(), 1u) << "the fleet sees the panel's read";
    EXPECT_EQ(panelEar.others.size(), 2u);
    EXPECT_EQ(panel->line().pending(), 0u);
}

// The line closes when the last user lets it go; a user that closes while
// another still uses the line ends its own requests only.
TEST_F(SharedTcpLine, TheLineClosesWhenItsLastUserLetsGo)
{
    auto panel = openUser(2);
    auto fleet = openUser(1);
    TEar panelEar, fleetEar;
    panelEar.listen(*panel);
    fleetEar.listen(*fleet);
    std::vector<TLinkOpenState> panelStates;
    panel->onStateChanged = [&](TLinkOpenState s) { panelStates.push_back(s); };

    line.unit(2)->faults().noReply = true;
    panel->readHoldingRegisters(32201, 1);
    fleet->readHoldingRegisters(7, 32201, 1);
    panel->close();
    EXPECT_EQ(panelStates, (std::vector<TLinkOpenState>{TLinkOpenState::closing, TLinkOpenState::closed}));
    ASSERT_EQ(panelEar.own.size(), 1u) << "the closing user's read was not ended at once";
    EXPECT_EQ(panelEar.own[0].outcome.kind, TKind::notSent);
    EXPECT_TRUE(fleet->isOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fleetEar.own.size() == 1; }, poolWaitMs));
    EXPECT_EQ(fleetEar.own[0].outcome.words, std::vector<std::uint16_t>{700});
    EXPECT_EQ(panelEar.own.size(), 1u) << "a closed user heard the late outcome of its read";

    // Opened again, it is open at once: the line never closed.
    panel->open();
    EXPECT_TRUE(panel->isOpen());
    panel->close();
    fleet->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 0; }, poolWaitMs));
    EXPECT_EQ(fleet->line().openState(), TLinkOpenState::closed);

    panel.reset();
    EXPECT_EQ(pool.lineCount(), 1u);
    fleet.reset();
    EXPECT_EQ(pool.lineCount(), 0u);
}

// The older callbacks speak for the user's own unit, as on a link of its own.
TEST_F(SharedTcpLine, TheOlderCallbacksHearTheUsersOwnUnit)
{
    const auto panel = openUser(7);
    const auto fleet = openUser(1);
    std::vector<std::uint8_t> readFailures;
    std::vector<TWritePurpose> confirmed;
    std::vector<TWriteFailure> writeFailures;
    panel->onReadFailed = [&](std::uint8_t code) { readFailures.push_back(code); };
    panel->onWriteConfirmed = [&](TWritePurpose p) { confirmed.push_back(p); };
    panel->onWriteFailed = [&](const TWriteFailure& f) { writeFailures.push_back(f); };
    fleet->onReadFailed = [&](std::uint8_t) { ADD_FAILURE() << "the fleet heard the panel's failure"; };
    line.unit(7)->faults().exceptionCode = 2;
    line.unit(7)->faults().remaining = 2;
    panel->readHoldingRegisters(32201, 1);
    panel->writeSingleRegister(20108, TSimController::keyManual, TWritePurpose::key);
    panel->writeSingleRegister(20108, TSimController::keyAutomatic, TWritePurpose::key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed.size() + writeFailures.size() == 2; }, poolWaitMs));
    EXPECT_EQ(readFailures, std::vector<std::uint8_t>{2});
    ASSERT_EQ(writeFailures.size(), 1u);
    EXPECT_EQ(writeFailures[0].exceptionCode, 2);
    EXPECT_EQ(confirmed, std::vector<TWritePurpose>{TWritePurpose::key});
    EXPECT_EQ(line.unit(7)->lastKeyCode(), TSimController::keyAutomatic);
}

// A user deleted from its own callback, the line's last, leaves the link to
// finish its call: nothing is touched after it is gone.
TEST_F(SharedTcpLine, TheLastUserDeletedInItsOwnCallback)
{
    auto user = openUser(1);
    bool told = false;
    user->onReadDone = [&](std::uint8_t, std::uint16_t, std::uint16_t, const TLinkOutcome&) {
        told = true;
        user.reset();
    };
    user->readHoldingRegisters(32201, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told; }, poolWaitMs));
    EXPECT_EQ(pool.lineCount(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 0; }, poolWaitMs));
    // The port's line is free again for a new user.
    const auto again = openUser(7);
    again->readHoldingRegisters(32201, 1);
    bool answered = false;
    again->onReadDone = [&](std::uint8_t, std::uint16_t, std::uint16_t, const TLinkOutcome& o) { answered = o.ok(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, poolWaitMs));
}

// A serial port opens once for all: the second user's open does not open
// the port again (it would be refused: the port is held exclusively).
TEST(SharedSerialLine, TwoUsersOnOnePortBothAnswered)
{
    TSimLine line;
    line.addUnit(1)->setParameter(32201, 100);
    line.addUnit(2)->setParameter(32201, 200);
    TSimPtyServer pty(line);
    ASSERT_TRUE(pty.open()) << pty.errorString().toStdString();
    pty.clock().stop();
    TLinkDescription d;
    d.transport = TLinkDescription::TTransport::serial;
    d.serialPort = pty.slavePath();
    d.replyTimeoutMs = 300;
    TLinePool pool;
    const auto a = pool.acquire(d, 1);
    const auto b = pool.acquire(d, 2);
    a->open();
    b->open();
    ASSERT_TRUE(a->isOpen()) << a->failure().systemText.toStdString();
    ASSERT_TRUE(b->isOpen()) << b->failure().systemText.toStdString();
    TEar ea, eb;
    ea.listen(*a);
    eb.listen(*b);
    a->readHoldingRegisters(32201, 1);
    b->readHoldingRegisters(32201, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ea.own.size() == 1 && eb.own.size() == 1; }, poolWaitMs));
    EXPECT_EQ(ea.own[0].outcome.words, std::vector<std::uint16_t>{100});
    EXPECT_EQ(eb.own[0].outcome.words, std::vector<std::uint16_t>{200});
}

// The port closed from outside (the settings dialog, an adapter pulled out):
// every user hears it closed, as with a link of its own, and nobody opens it
// behind their back; one user closing while the other still wants the line
// leaves it open.
TEST(SharedSerialLine, APortClosedFromOutsideStaysClosedForEveryUser)
{
    TSimLine line;
    line.addUnit(1);
    TSimPtyServer pty(line);
    ASSERT_TRUE(pty.open()) << pty.errorString().toStdString();
    TLinkDescription d;
    d.transport = TLinkDescription::TTransport::serial;
    d.serialPort = pty.slavePath();
    TLinePool pool;
    const auto a = pool.acquire(d, 1);
    const auto b = pool.acquire(d, 1);
    a->open();
    b->open();
    ASSERT_TRUE(a->isOpen() && b->isOpen());
    a->close();
    EXPECT_TRUE(b->isOpen()) << "another user still wants the line";
    a->open();
    ASSERT_TRUE(a->isOpen());

    auto& serial = static_cast<TSerialControllerLink&>(a->line().link());
    serial.connection()->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a->isOpen() && !b->isOpen(); }, poolWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(a->openState(), TLinkOpenState::closed);
    EXPECT_EQ(b->openState(), TLinkOpenState::closed);
    EXPECT_FALSE(serial.connection()->Active());
}
