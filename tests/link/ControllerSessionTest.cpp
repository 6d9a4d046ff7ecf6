// Controller sessions sharing one whole link: three units on one
// pseudo-terminal and three behind one TCP port, each polled by its own
// session. Each image holds its own unit's status and nobody else's; a unit
// that goes silent makes its own session's values old and no other's, and is
// picked up again when it answers.
#include "link/ControllerSession.h"
#include "link/LinkFactory.h"
#include "LineTransport.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"
#include "sim/SimTcpServer.h"

#include <QHostAddress>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

constexpr std::uint8_t sessionUnits[] = {1, 2, 7};
constexpr int sessionPollMs = 100;
constexpr int sessionWaitMs = 10000;

std::uint16_t seriesOf(std::uint8_t unit)
{
    return static_cast<std::uint16_t>(1000 + unit);
}

class SessionsOnOneLink : public ::testing::TestWithParam<TTransport> {
protected:
    void SetUp() override
    {
        for (std::uint8_t address : sessionUnits) {
            TSimController* unit = line.addUnit(address);
            unit->setSeriesNumber(seriesOf(address));
            unit->setModelCode(address == 7 ? 4 : 2);
        }
        line.unit(2)->setCommunicationPassword("1234");
        TLinkDescription d;
        d.replyTimeoutMs = 200;
        if (GetParam() == TTransport::serial) {
            pty = std::make_unique<TSimPtyServer>(line);
            ASSERT_TRUE(pty->open()) << pty->errorString().toStdString();
            d.transport = TLinkDescription::TTransport::serial;
            d.serialPort = pty->slavePath();
        } else {
            server = std::make_unique<TSimTcpServer>(line);
            ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
            d.port = server->serverPort();
        }
        link = TLinkFactory::make(d);
        for (std::uint8_t address : sessionUnits) {
            sessions[address] = std::make_unique<TControllerSession>(*link, address);
            sessions[address]->setPollIntervalMs(sessionPollMs);
        }
        sessions[2]->setCommunicationCode(TSimController::passwordCode(QStringLiteral("1234")));
        link->onReadDone = [this](std::uint8_t unit, std::uint16_t first, std::uint16_t, const TLinkOutcome& o) {
            for (auto& [address, session] : sessions)
                if (session->take(unit, first, o))
                    return;
            ADD_FAILURE() << "an outcome for unit " << int(unit) << ", which no session polls";
        };
        link->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return link->isOpen(); }, sessionWaitMs));
        for (auto& [address, session] : sessions)
            session->start();
    }

    bool allLive()
    {
        for (auto& [address, session] : sessions)
            if (session->valuesOld() || !session->state().passwordAccepted ||
                session->state().reg(32505) != seriesOf(address))
                return false;
        return true;
    }

    TSimLine line;
    std::unique_ptr<TSimPtyServer> pty;
    std::unique_ptr<TSimTcpServer> server;
    std::unique_ptr<TControllerLink> link;
    std::map<std::uint8_t, std::unique_ptr<TControllerSession>> sessions;
};

} // namespace

TEST_P(SessionsOnOneLink, EachImageIsItsOwnUnitsAndASilentUnitGoesOldAlone)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return allLive(); }, sessionWaitMs));
    EXPECT_EQ(sessions[1]->modelCode(), 2);
    EXPECT_EQ(sessions[7]->modelCode(), 4);
    EXPECT_EQ(sessions[2]->state().communicationCode(), TSimController::passwordCode(QStringLiteral("1234")));
    EXPECT_EQ(sessions[1]->state().communicationCode(), 0) << "unit 2's code in unit 1's image";

    line.unit(7)->faults().noReply = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessions[7]->valuesOld(); }, sessionWaitMs));
    const std::uint64_t before1 = sessions[1]->validReplies();
    const std::uint64_t before2 = sessions[2]->validReplies();
    // On the serial line every read of the silent unit costs the whole wire
    // its time-out, so the others are answered less often, but answered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sessions[1]->validReplies() > before1 + 1; }, sessionWaitMs))
        << "unit 1 stopped being answered";
    EXPECT_TRUE(QTest::qWaitFor([&] { return sessions[2]->validReplies() > before2 + 1; }, sessionWaitMs))
        << "unit 2 stopped being answered";
    EXPECT_FALSE(sessions[1]->valuesOld());
    EXPECT_FALSE(sessions[2]->valuesOld());

    line.unit(7)->faults().noReply = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sessions[7]->valuesOld(); }, sessionWaitMs));
    EXPECT_EQ(sessions[7]->state().reg(32505), seriesOf(7));
}

// A unit that asks for a password its session does not have stops that
// session, refused; the line and the other units go on.
TEST_P(SessionsOnOneLink, AUnitWhosePasswordIsNotKnownStopsOnlyItsOwnSession)
{
    line.unit(1)->setCommunicationPassword("9999");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessions[1]->passwordRefused(); }, sessionWaitMs));
    EXPECT_FALSE(sessions[1]->running());
    EXPECT_TRUE(link->isOpen());
    const std::uint64_t before7 = sessions[7]->validReplies();
    QTest::qWait(5 * sessionPollMs);
    EXPECT_GT(sessions[7]->validReplies(), before7);
    EXPECT_TRUE(sessions[2]->state().passwordAccepted);
}

INSTANTIATE_TEST_SUITE_P(Transports, SessionsOnOneLink, ::testing::Values(TTransport::serial, TTransport::tcp),
                         transportName);
