// Several simulated units on one line: each request reaches the unit it names,
// over a real loopback TCP connection as behind a gateway to an RS-485 bus.
#include "SimTestFrames.h"
#include "link/ControllerRegisters.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimTcpServer.h"
#include "sim/SimUnitSetup.h"

#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace simtest;
namespace R = ControllerRegisters;

namespace {

// Ten seconds in milliseconds, the default wait for a reply.
constexpr int timeoutMs = 10000;

class SimLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Units 1 and 7 get model 2 and unit 2 gets model 4, so each reply shows which unit
        // answered.
        for (std::uint8_t address : {1, 2, 7}) {
            TSimUnitSetup setup;
            setup.address = address;
            setup.modelCode = address == 2 ? 4 : 2;
            // The addresses are distinct, so addUnit never returns null here.
            setup.applyTo(*line.addUnit(address));
        }
        // Listens on any free loopback port; the client asks for it through serverPort().
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // With the clock stopped, register values do not change between requests.
        server.clock().stop(); // the models stand still
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(client.waitForConnected(timeoutMs));
        // Every incoming byte is collected in received, which exchange hands out and then empties.
        QObject::connect(&client, &QTcpSocket::readyRead, [this] { received += client.readAll(); });
    }

    // Sends a request and gives back what came by the time `expected` bytes have
    // (or `waitMs` has passed: silence is a possible answer).
    Bytes exchange(const Bytes& request, std::size_t expected, int waitMs = timeoutMs)
    {
        client.write(qbytes(request));
        client.flush();
        // A timeout is not an error here; the caller judges the bytes that came.
        [[maybe_unused]] const bool arrived =
            QTest::qWaitFor([&] { return static_cast<std::size_t>(received.size()) >= expected; }, waitMs);
        QTest::qWait(50); // anything more than expected would show here
        const Bytes out = bytes(received);
        received.clear();
        return out;
    }

    // The status block's model code as unit `address` answers it, or -1 for silence.
    int modelCodeOf(std::uint8_t address, int waitMs = timeoutMs)
    {
        // A 7-byte reply: address, function, byte count, two data bytes and two CRC bytes.
        const Bytes reply = exchange(rtu(address, readPdu(R::modelCode, 1)), 7, waitMs);
        if (reply.empty())
            return -1;
        // Rebuilding the reply from its own data bytes checks the address, function, count and CRC
        // together.
        EXPECT_EQ(reply, rtu(address, Bytes{3, 2, reply.at(3), reply.at(4)})) << "a well-formed reply of this unit";
        // The register is big-endian: bytes 0 and 4 give 4.
        return (reply.at(3) << 8) | reply.at(4);
    }

    // Declared before the server, which holds a reference to it; members are destroyed in reverse
    // order, so the server goes first.
    TSimLine line;
    TSimTcpServer server{line};
    QTcpSocket client;
    QByteArray received;
};

TEST_F(SimLineTest, EachRequestIsAnsweredByTheUnitItNamesAndNoOtherAddressAnswers)
{
    EXPECT_EQ(modelCodeOf(1), 2);
    EXPECT_EQ(modelCodeOf(2), 4);
    EXPECT_EQ(modelCodeOf(7), 2);
    EXPECT_EQ(modelCodeOf(3, 500), -1) << "no unit at 3: silence, as on a bus";
}

TEST_F(SimLineTest, ASilentUnitDoesNotDisturbTheOthers)
{
    line.unit(2)->faults().noReply = true;
    // Three requests in one write: the answers of 1 and 7 come, in order, and nothing for 2.
    const Bytes request = join({rtu(1, readPdu(R::modelCode, 1)), rtu(2, readPdu(R::modelCode, 1)),
                                rtu(7, writeSinglePdu(20108, 2))});
    // 7 bytes for the read reply plus 8 for the write reply, which echoes the request.
    const Bytes reply = exchange(request, 7 + 8);
    EXPECT_EQ(reply, join({rtu(1, Bytes{3, 2, 0, 2}), rtu(7, writeSinglePdu(20108, 2))}));
    // Writing a value to 20108 is recorded as that key code; -1 means no key has been pressed.
    EXPECT_EQ(line.unit(7)->lastKeyCode(), 2);
    EXPECT_EQ(line.unit(1)->lastKeyCode(), -1) << "a key for 7 is not pressed on 1";
    EXPECT_EQ(line.unit(2)->lastKeyCode(), -1);
}

TEST_F(SimLineTest, ABroadcastReachesEveryUnitAndNoneAnswers)
{
    // Address 0 reaches every unit; the 500 ms wait gives any reply time to show.
    EXPECT_TRUE(exchange(rtu(0, writeSinglePdu(20108, 3)), 1, 500).empty());
    for (std::uint8_t address : {1, 2, 7})
        EXPECT_EQ(line.unit(address)->lastKeyCode(), 3) << "unit " << int(address);
}

TEST(SimLine, RefusesASecondUnitAtOneAddress)
{
    TSimLine line;
    TSimController outside;
    // Addresses 1..247 are taken, while 0 and 248 are refused, like a second unit at 5.
    ASSERT_NE(line.addUnit(5), nullptr);
    EXPECT_EQ(line.addUnit(5), nullptr);
    EXPECT_EQ(line.addUnit(0), nullptr);
    EXPECT_EQ(line.addUnit(248), nullptr);
    outside.setServerAddress(5);
    // add takes the controller's own server address, so 5 is refused and 6 is accepted.
    EXPECT_FALSE(line.add(outside));
    outside.setServerAddress(6);
    EXPECT_TRUE(line.add(outside));
    // The line holds the outside controller itself, not a copy.
    EXPECT_EQ(line.unit(6), &outside);
}

TEST(SimUnitFile, ReadsEachUnitsOwnSetUp)
{
    QString error;
    const auto units = TSimUnitSetup::parseFile(R"({"units": [{"unit": 1},
        {"unit": 7, "model": 4, "commPassword": "abc", "paramPasswords": ["f", "r"],
         "protect": [32201, 32240], "mainsFailureCycle": true,
         "faults": {"noReply": true, "exceptionCode": 2, "delayMs": 300}}]})",
                                                error);
    ASSERT_TRUE(units) << error.toStdString();
    ASSERT_EQ(units->size(), 2u);
    EXPECT_EQ((*units)[0].address, 1);
    // A unit with no "model" gets model code 2.
    EXPECT_EQ((*units)[0].modelCode, 2);
    EXPECT_FALSE((*units)[0].faults.noReply);
    const TSimUnitSetup& seven = (*units)[1];
    EXPECT_EQ(seven.address, 7);
    EXPECT_EQ(seven.modelCode, 4);
    EXPECT_EQ(seven.communicationPassword, "abc");
    EXPECT_EQ(seven.parameterPasswords, (QStringList{"f", "r"}));
    EXPECT_EQ(seven.protectedRegisters, (std::vector<std::uint16_t>{32201, 32240}));
    EXPECT_TRUE(seven.mainsFailureCycle);
    EXPECT_TRUE(seven.faults.noReply);
    EXPECT_EQ(seven.faults.exceptionCode, 2);
    EXPECT_EQ(seven.faults.delayMs, 300);

    TSimController controller;
    // Applying the setup sets the address, the model code register, the protected registers and
    // the password code.
    seven.applyTo(controller);
    EXPECT_EQ(controller.serverAddress(), 7);
    EXPECT_EQ(controller.reg(R::modelCode), 4);
    EXPECT_TRUE(controller.isProtected(32240));
    // The register holds the code derived from the password, not the text.
    EXPECT_EQ(controller.reg(R::communicationCode), TSimController::passwordCode("abc"));
}

TEST(SimUnitFile, RefusesWhatItCannotTakeAndSaysWhere)
{
    const struct {
        const char* json;
        const char* says;
    } cases[] = {
        {"not json", "not JSON"},
        {R"({"units": []})", "at least one unit"},
        {R"({"units": [{"unit": 0}]})", "unit #1: \"unit\" must be an address 1..247"},
        {R"({"units": [{"unit": 1}, {"unit": 1}]})", "unit #2: address 1 is already on the line"},
        {R"({"units": [{"unit": 1, "model": 3}]})", "\"model\" must be 2 or 4"},
        {R"({"units": [{"unit": 1, "modle": 4}]})", "unknown key \"modle\""},
        {R"({"units": [{"unit": 1, "faults": {"noReply": 1}}]})", "\"noReply\" must be true or false"},
        {R"({"units": [{"unit": 1, "protect": [32100]}]})", "registers 32201..32280"},
        {R"({"units": [{"unit": 1, "paramPasswords": ["a", "b", "c", "d"]}]})", "at most three texts"},
        {R"({"units": [{"unit": 1.5}]})", "address 1..247"},
    };
    // Each case must fail, and its message must contain the expected text, including the 1-based
    // unit position.
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(TSimUnitSetup::parseFile(c.json, error)) << c.json;
        EXPECT_TRUE(error.contains(c.says)) << c.json << " said: " << error.toStdString();
    }
}

} // namespace
