// Several units on one line, through the one link interface, on both
// transports: three simulated controllers on one pseudo-terminal (the serial
// link over the Modbus master) and three behind one TCP port (the gateway
// link). Each request names its unit; each outcome comes back with it, and a
// reply is only ever taken as the answer of the unit that was asked.
#include "link/LinkFactory.h"
#include "LineTransport.h"
#include "link/SerialControllerLink.h"
#include "link/TcpControllerLink.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"
#include "sim/SimTcpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using TKind = TLinkOutcome::TKind;

struct TDone {
    bool read = true;
    std::uint8_t unit = 0;
    std::uint16_t first = 0;
    TWritePurpose purpose = TWritePurpose::key;
    TLinkOutcome outcome;
};

constexpr std::uint8_t unitAddresses[] = {1, 2, 7};
constexpr int replyTimeoutMs = 250;
constexpr int lineWaitMs = 10000;

// What a unit holds at 32201.. (the parameter block): its own address in every word.
std::vector<std::uint16_t> blockOf(std::uint8_t unit)
{
    std::vector<std::uint16_t> words;
    for (std::uint16_t i = 0; i < 4; ++i)
        words.push_back(static_cast<std::uint16_t>(unit * 100 + i));
    return words;
}

class LineOfUnits : public ::testing::TestWithParam<TTransport> {
public:
    TSimController& unit(std::uint8_t address) { return *line.unit(address); }

protected:
    void SetUp() override
    {
        for (std::uint8_t address : unitAddresses) {
            TSimController* unit = line.addUnit(address);
            ASSERT_NE(unit, nullptr);
            const std::vector<std::uint16_t> words = blockOf(address);
            for (std::uint16_t i = 0; i < words.size(); ++i)
                unit->setParameter(static_cast<std::uint16_t>(32201 + i), words[i]);
        }
        if (GetParam() == TTransport::serial)
            openSerial();
        else
            openTcp();
        link->onReadDone = [this](std::uint8_t unit, std::uint16_t first, std::uint16_t, const TLinkOutcome& o) {
            done.push_back(TDone{true, unit, first, TWritePurpose::key, o});
        };
        link->onWriteDone = [this](std::uint8_t unit, TWritePurpose purpose, const TLinkOutcome& o) {
            done.push_back(TDone{false, unit, 0, purpose, o});
        };
    }

    // Both transports are built by the link factory and opened through the one interface.
    void openLink(TLinkDescription description)
    {
        description.unit = 1;
        description.replyTimeoutMs = replyTimeoutMs;
        owned = TLinkFactory::make(description);
        link = owned.get();
        EXPECT_EQ(link->openState(), TLinkOpenState::closed);
        link->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return link->openState() != TLinkOpenState::opening; }, lineWaitMs));
        ASSERT_EQ(link->openState(), TLinkOpenState::open) << link->failure().systemText.toStdString();
    }

    void openSerial()
    {
        pty = std::make_unique<TSimPtyServer>(line);
        ASSERT_TRUE(pty->open()) << pty->errorString().toStdString();
        pty->clock().stop();
        TLinkDescription d;
        d.transport = TLinkDescription::TTransport::serial;
        d.serialPort = pty->slavePath();
        openLink(d);
    }

    void openTcp()
    {
        server = std::make_unique<TSimTcpServer>(line);
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        server->clock().stop();
        TLinkDescription d;
        d.transport = TLinkDescription::TTransport::tcp;
        d.port = server->serverPort();
        openLink(d);
    }

    // Waits for `count` more outcomes and returns them.
    std::vector<TDone> next(std::size_t count)
    {
        const std::size_t want = seen + count;
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.size() >= want; }, lineWaitMs))
            << done.size() - seen << " of " << count << " outcomes came";
        std::vector<TDone> out(done.begin() + static_cast<std::ptrdiff_t>(std::min(seen, done.size())),
                               done.begin() + static_cast<std::ptrdiff_t>(std::min(want, done.size())));
        out.resize(count);
        seen = want;
        return out;
    }

    TSimLine line;
    std::unique_ptr<TSimPtyServer> pty;
    std::unique_ptr<TSimTcpServer> server;
    std::unique_ptr<TControllerLink> owned;
    TControllerLink* link = nullptr;
    std::vector<TDone> done;
    std::size_t seen = 0;
};


} // namespace

// The units are polled in turn, one cycle after another. Every reply goes to
// the unit asked, with that unit's own values; when unit 2 goes silent its
// reads time out, and units 1 and 7 keep answering every cycle. Behind the
// gateway, unit 2's next read of the same block waits out the quiet for its
// late reply while unit 7's goes ahead of it; the serial master keeps the
// line's order.
TEST_P(LineOfUnits, UnitsPolledInTurnGetTheirOwnRepliesAndASilentOneDisturbsNoOther)
{
    constexpr int cycles = 4;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == 1)
            unit(2).faults().noReply = true; // from the second cycle on
        for (std::uint8_t address : unitAddresses)
            link->readHoldingRegisters(address, 32201, 4);
        const std::vector<TDone> outcomes = next(3);
        std::vector<std::uint8_t> order;
        for (const TDone& d : outcomes)
            order.push_back(d.unit);
        for (std::uint8_t address : unitAddresses) {
            SCOPED_TRACE("cycle " + std::to_string(cycle) + ", unit " + std::to_string(address));
            const auto found = std::find_if(outcomes.begin(), outcomes.end(),
                                            [address](const TDone& d) { return d.unit == address; });
            ASSERT_NE(found, outcomes.end());
            const TDone& d = *found;
            EXPECT_TRUE(d.read);
            EXPECT_EQ(d.first, 32201);
            if (address == 2 && cycle >= 1) {
                EXPECT_EQ(d.outcome.kind, TKind::timeout) << TControllerLink::describe(d.outcome).toStdString();
                EXPECT_TRUE(d.outcome.words.empty());
            } else {
                EXPECT_EQ(d.outcome.kind, TKind::answered) << TControllerLink::describe(d.outcome).toStdString();
                EXPECT_EQ(d.outcome.words, blockOf(address));
            }
        }
        const bool held = GetParam() == TTransport::tcp && cycle >= 2;
        const std::vector<std::uint8_t> expected = held ? std::vector<std::uint8_t>{1, 7, 2}
                                                        : std::vector<std::uint8_t>{1, 2, 7};
        EXPECT_EQ(order, expected) << "cycle " << cycle;
    }
    // Nothing else was told: one outcome per request.
    QTest::qWait(3 * replyTimeoutMs);
    EXPECT_EQ(done.size(), static_cast<std::size_t>(3 * cycles));
}

// A unit that stopped answering cannot fill the line with its reads: past two
// waiting, its next read is not sent (and told so), while another unit's read
// still goes and is answered.
TEST_P(LineOfUnits, ASilentUnitsReadsDoNotPileUp)
{
    unit(2).faults().noReply = true;
    for (int i = 0; i < 5; ++i)
        link->readHoldingRegisters(2, 32201, 4);
    link->readHoldingRegisters(7, 32201, 4);
    // The serial master's queue starts taking requests at once, so how many
    // of the silent unit's reads wait depends on that; at most the limit and
    // the one on the wire do.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(done.begin(), done.end(), [](const TDone& d) { return d.unit == 7; });
        },
        lineWaitMs));
    const auto notSent = std::count_if(done.begin(), done.end(), [](const TDone& d) {
        return d.unit == 2 && d.outcome.kind == TKind::notSent;
    });
    EXPECT_GE(notSent, 2);
    const auto seven = std::find_if(done.begin(), done.end(), [](const TDone& d) { return d.unit == 7; });
    EXPECT_EQ(seven->outcome.kind, TKind::answered);
    EXPECT_EQ(seven->outcome.words, blockOf(7));
}

// One table of requests and what the line does to them, run on both
// transports through the one interface: each row ends in one outcome for the
// unit asked (7), whatever the other units of the line do.
TEST_P(LineOfUnits, EachRequestEndsInItsOutcomeOnEitherTransport)
{
    struct TRow {
        const char* name;
        std::function<void(TSimFaults&)> fault;
        std::function<void(TControllerLink&)> request;
        bool read;
        TKind kind;
        std::uint8_t exceptionCode;
        std::uint8_t heardUnit;
        std::function<void(LineOfUnits&, const TLinkOutcome&)> check;
    };
    const std::vector<std::uint16_t> written{4321};
    const std::vector<TRow> rows{
        {"read", {}, [](TControllerLink& l) { l.readHoldingRegisters(7, 32201, 4); }, true, TKind::answered, 0, 0,
         [](LineOfUnits&, const TLinkOutcome& o) { EXPECT_EQ(o.words, blockOf(7)); }},
        {"exception",
         [](TSimFaults& f) { f.exceptionCode = 2; },
         [](TControllerLink& l) { l.readHoldingRegisters(7, 32201, 4); }, true, TKind::exception, 2, 0,
         [](LineOfUnits&, const TLinkOutcome& o) { EXPECT_TRUE(o.words.empty()); }},
        {"time-out",
         [](TSimFaults& f) { f.noReply = true; },
         [](TControllerLink& l) { l.readHoldingRegisters(7, 32101, 50); }, true, TKind::timeout, 0, 0, {}},
        {"foreign unit",
         [](TSimFaults& f) { f.wrongAddress = true; },
         [](TControllerLink& l) { l.readHoldingRegisters(7, 32501, 13); }, true, TKind::foreign, 0, 8,
         [](LineOfUnits&, const TLinkOutcome& o) { EXPECT_TRUE(o.words.empty()) << "another unit's values"; }},
        {"invalid frame",
         [](TSimFaults& f) { f.badCrc = true; },
         [](TControllerLink& l) { l.readHoldingRegisters(7, 32201, 10); }, true, TKind::invalid, 0, 0, {}},
        {"write confirmed", {},
         [&written](TControllerLink& l) { l.writeMultipleRegisters(7, 20201, written, TWritePurpose::parameters); },
         false, TKind::answered, 0, 0,
         [](LineOfUnits& t, const TLinkOutcome&) {
             EXPECT_EQ(t.unit(7).reg(32201), 4321);
             EXPECT_EQ(t.unit(1).reg(32201), 100) << "only the unit asked was written";
             EXPECT_EQ(t.unit(2).reg(32201), 200);
         }},
        {"key confirmed", {},
         [](TControllerLink& l) { l.writeSingleRegister(2, 20108, TSimController::keyManual, TWritePurpose::key); },
         false, TKind::answered, 0, 0,
         [](LineOfUnits& t, const TLinkOutcome&) {
             EXPECT_EQ(t.unit(2).lastKeyCode(), TSimController::keyManual);
             EXPECT_NE(t.unit(7).lastKeyCode(), TSimController::keyManual);
         }},
        {"write refused",
         [](TSimFaults& f) { f.exceptionCode = 3; },
         [](TControllerLink& l) {
             const std::vector<std::uint16_t> other{1111};
             l.writeMultipleRegisters(7, 20201, other, TWritePurpose::parameters);
         },
         false, TKind::exception, 3, 0,
         [](LineOfUnits& t, const TLinkOutcome&) { EXPECT_EQ(t.unit(7).reg(32201), 4321) << "refused: not stored"; }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint8_t asked = row.name == std::string("key confirmed") ? 2 : 7;
        TSimFaults& faults = unit(asked).faults();
        faults = TSimFaults{};
        if (row.fault) {
            row.fault(faults);
            faults.remaining = 1;
        }
        row.request(*link);
        const TDone d = next(1).front();
        EXPECT_EQ(d.read, row.read);
        EXPECT_EQ(d.unit, asked);
        EXPECT_EQ(d.outcome.kind, row.kind) << TControllerLink::describe(d.outcome).toStdString();
        EXPECT_EQ(d.outcome.exceptionCode, row.exceptionCode);
        EXPECT_EQ(d.outcome.heardUnit, row.heardUnit);
        if (!row.read) {
            EXPECT_EQ(d.purpose, asked == 2 ? TWritePurpose::key : TWritePurpose::parameters);
        }
        if (row.check)
            row.check(*this, d.outcome);
    }
}

// The older callbacks speak for the link's own unit only: another unit's
// failures are no business of the window that polls unit 1.
TEST_P(LineOfUnits, TheOlderCallbacksHearOnlyTheOwnUnit)
{
    std::vector<std::uint8_t> readFailures;
    std::vector<TWritePurpose> confirmed;
    link->onReadFailed = [&](std::uint8_t code) { readFailures.push_back(code); };
    link->onWriteConfirmed = [&](TWritePurpose p) { confirmed.push_back(p); };
    unit(7).faults().exceptionCode = 2;
    unit(1).faults().exceptionCode = 3;
    unit(1).faults().remaining = 1;
    link->readHoldingRegisters(7, 32201, 4);
    link->readHoldingRegisters(32201, 4); // the own unit, as the window asks
    link->writeSingleRegister(2, 20108, TSimController::keyManual, TWritePurpose::key);
    link->writeSingleRegister(20108, TSimController::keyAutomatic, TWritePurpose::maintenance);
    const std::vector<TDone> outcomes = next(4);
    EXPECT_EQ(outcomes[0].unit, 7);
    EXPECT_EQ(outcomes[0].outcome.kind, TKind::exception);
    EXPECT_EQ(outcomes[1].unit, 1);
    EXPECT_EQ(outcomes[1].outcome.exceptionCode, 3);
    EXPECT_EQ(readFailures, std::vector<std::uint8_t>{3});
    EXPECT_EQ(confirmed, std::vector<TWritePurpose>{TWritePurpose::maintenance});
}

// Closing on purpose ends every request still waiting as not sent, tells
// the state once per change and no failure; the link opens again and is
// answered as before.
TEST_P(LineOfUnits, CloseEndsWhatWaitsAndTheLinkOpensAgain)
{
    std::vector<TLinkOpenState> states;
    link->onStateChanged = [&](TLinkOpenState s) { states.push_back(s); };
    unit(2).faults().noReply = true;
    link->readHoldingRegisters(2, 32201, 4);
    link->readHoldingRegisters(7, 32201, 4);
    link->writeSingleRegister(7, 20108, TSimController::keyManual, TWritePurpose::key);
    link->close();
    // The serial port closes at once; the gateway's connection when the socket has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->openState() == TLinkOpenState::closed; }, lineWaitMs));
    EXPECT_EQ(states, (std::vector<TLinkOpenState>{TLinkOpenState::closing, TLinkOpenState::closed}));
    const std::vector<TDone> ended = next(3);
    for (const TDone& d : ended)
        EXPECT_EQ(d.outcome.kind, TKind::notSent) << int(d.unit) << " " << TControllerLink::describe(d.outcome).toStdString();
    EXPECT_FALSE(ended[2].read);
    QTest::qWait(3 * replyTimeoutMs);
    EXPECT_EQ(done.size(), 3u) << "a closed link told more";

    unit(2).faults().noReply = false;
    link->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->isOpen(); }, lineWaitMs));
    link->readHoldingRegisters(2, 32201, 4);
    const TDone again = next(1).front();
    EXPECT_EQ(again.outcome.kind, TKind::answered) << TControllerLink::describe(again.outcome).toStdString();
    EXPECT_EQ(again.outcome.words, blockOf(2));
}

INSTANTIATE_TEST_SUITE_P(Transports, LineOfUnits, ::testing::Values(TTransport::serial, TTransport::tcp),
                         transportName);

// On the serial master, changing the client's address drops the requests
// still queued with the old one, as it always did, but not those that name
// their own unit.
TEST(SerialLineOfUnits, ChangingTheClientsAddressKeepsRequestsThatNameTheirUnit)
{
    TSimLine line;
    line.addUnit(1)->setParameter(32201, 100);
    line.addUnit(2)->faults().noReply = true;
    line.addUnit(7)->setParameter(32201, 700);
    TSimPtyServer pty(line);
    ASSERT_TRUE(pty.open()) << pty.errorString().toStdString();
    TModbusConnection connection;
    TModbusClient client;
    connection.SetPort(pty.slavePath());
    connection.SetReceiveTimeout(replyTimeoutMs);
    connection.Open();
    client.SetConnection(&connection);
    client.SetServerAddress(1);
    TSerialControllerLink link(&client);
    link.listenToClient();
    std::vector<TDone> done;
    link.onReadDone = [&](std::uint8_t unit, std::uint16_t first, std::uint16_t, const TLinkOutcome& o) {
        done.push_back(TDone{true, unit, first, TWritePurpose::key, o});
    };
    link.readHoldingRegisters(2, 32201, 1); // the silent unit holds the line for its time-out
    link.readHoldingRegisters(32201, 1);    // the client's own address: dropped by the change
    link.readHoldingRegisters(7, 32201, 1); // names its unit: stays
    client.SetServerAddress(9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() >= 2; }, lineWaitMs));
    QTest::qWait(3 * replyTimeoutMs);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].unit, 2);
    EXPECT_EQ(done[0].outcome.kind, TKind::timeout);
    EXPECT_EQ(done[1].unit, 7);
    EXPECT_EQ(done[1].outcome.words, std::vector<std::uint16_t>{700});
}

// A link that will not open, or whose other end goes, is failed with why;
// a request waiting then ends as not sent.
TEST(WholeLink, WouldNotOpenOrWasClosedByTheOtherEndIsFailedWithWhy)
{
    {
        TLinkDescription d;
        d.transport = TLinkDescription::TTransport::serial;
        d.serialPort = QStringLiteral("/dev/r47-no-such-port");
        const std::unique_ptr<TControllerLink> link = TLinkFactory::make(d);
        link->open();
        EXPECT_EQ(link->openState(), TLinkOpenState::failed);
        EXPECT_EQ(link->failure().kind, TLinkFailure::TKind::portOpen);
        EXPECT_EQ(link->failure().systemError, ENOENT);
        EXPECT_EQ(link->failure().where, QStringLiteral("/dev/r47-no-such-port"));
    }
    quint16 deadPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    {
        TLinkDescription d;
        d.port = deadPort;
        const std::unique_ptr<TControllerLink> link = TLinkFactory::make(d);
        link->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return link->openState() != TLinkOpenState::opening; }, lineWaitMs));
        EXPECT_EQ(link->openState(), TLinkOpenState::failed);
        EXPECT_EQ(link->failure().kind, TLinkFailure::TKind::connectRefused);
        EXPECT_EQ(link->failure().where, QStringLiteral("127.0.0.1:%1").arg(deadPort));
    }
    {
        TSimLine line;
        line.addUnit(1)->faults().noReply = true;
        TSimTcpServer server(line);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        TLinkDescription d;
        d.port = server.serverPort();
        d.replyTimeoutMs = 5000;
        const std::unique_ptr<TControllerLink> link = TLinkFactory::make(d);
        std::vector<TLinkOutcome> outcomes;
        link->onReadDone = [&](std::uint8_t, std::uint16_t, std::uint16_t, const TLinkOutcome& o) {
            outcomes.push_back(o);
        };
        link->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return link->isOpen(); }, lineWaitMs));
        link->readHoldingRegisters(1, 32201, 4);
        QTest::qWait(50);
        server.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return link->openState() == TLinkOpenState::failed; }, lineWaitMs));
        EXPECT_EQ(link->failure().kind, TLinkFailure::TKind::peerClosed);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].kind, TKind::notSent);
    }
}
