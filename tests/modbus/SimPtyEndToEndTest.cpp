// The serial master against the simulated controller on a pseudo-terminal,
// opened by its device name as a real port would be.
#include "ModbusTestSupport.h"

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"

#include <gtest/gtest.h>

namespace {

struct TOutcome {
    TTransactionInfo info;
    std::vector<std::uint16_t> values;
};

class SimPtyEndToEnd : public ::testing::TestWithParam<TTransmissionMode> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.open(GetParam() == tmASCII)) << server.errorString().toStdString();
        server.clock().stop(); // a still model: values read can be compared
        connection.SetPort(server.slavePath());
        connection.SetTransmissionMode(GetParam());
        if (GetParam() == tmASCII) {
            connection.SetDataBits(db7);
            connection.SetSilentInterval(200);
        }
        connection.SetReceiveTimeout(300);
        connection.Open();
        client.SetConnection(&connection);
        client.OnHoldingRegistersRead = [this](TModbusClient*, const TTransactionInfo& info, std::uint16_t,
                                            std::uint16_t, const TModbusClient::TRegValues& values) {
            outcomes.push_back({info, values});
        };
        client.OnSingleRegisterWrite = [this](TModbusClient*, const TTransactionInfo& info, std::uint16_t,
                                           std::uint16_t) { outcomes.push_back({info, {}}); };
        client.OnMultipleRegistersWrite = [this](TModbusClient*, const TTransactionInfo& info, std::uint16_t,
                                              std::uint16_t, const TModbusClient::TRegValues&) {
            outcomes.push_back({info, {}});
        };
    }

    const TOutcome& next()
    {
        const std::size_t want = seen + 1;
        EXPECT_TRUE(waitFor([&] { return outcomes.size() >= want; }));
        if (outcomes.size() < want)
            outcomes.resize(want);
        return outcomes[seen++];
    }

    TSimController controller;
    TSimPtyServer server{controller};
    TModbusConnection connection;
    TModbusClient client;
    std::vector<TOutcome> outcomes;
    std::size_t seen = 0;
};

} // namespace

TEST_P(SimPtyEndToEnd, ReadsTheLiveBlockAndWrites)
{
    client.ReadHoldingRegisters(32101, 50);
    const TOutcome& read = next();
    ASSERT_EQ(read.info.ReplyStatus, rsSuccess);
    ASSERT_EQ(read.values.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(read.values[i], controller.reg(static_cast<std::uint16_t>(32101 + i))) << i;

    client.WriteSingleRegister(20108, TSimController::keyManual);
    EXPECT_EQ(next().info.ReplyStatus, rsSuccess);
    EXPECT_EQ(controller.lastKeyCode(), TSimController::keyManual);

    client.WriteMultipleRegisters(20201, {2200, 2400});
    EXPECT_EQ(next().info.ReplyStatus, rsSuccess);
    EXPECT_EQ(controller.reg(32201), 2200);
    EXPECT_EQ(controller.reg(32202), 2400);

    client.ReadHoldingRegisters(100, 2);
    const TOutcome& refused = next();
    EXPECT_EQ(refused.info.ReplyStatus, rsException);
    EXPECT_EQ(refused.info.ExceptionCode, 2);
}

TEST_P(SimPtyEndToEnd, FaultsBecomeReplyStatuses)
{
    const struct {
        const char* name;
        TSimFaults faults;
        bool echoExpected;
        TReplyStatus rtu, ascii;
    } cases[] = {
        {"silence", {.noReply = true}, false, rsTimeout, rsTimeout},
        {"bad check", {.badCrc = true}, false, rsInvalidFrame, rsInvalidFrame},
        {"other unit only", {.wrongAddress = true}, false, rsTimeout, rsTimeout},
        {"exception", {.exceptionCode = 6}, false, rsException, rsException},
        {"too late", {.delayMs = 600}, false, rsTimeout, rsTimeout},
        {"echo, expected", {.echo = true}, true, rsSuccess, rsSuccess},
        {"echo and a slow reply", {.delayMs = 60, .echo = true}, true, rsSuccess, rsSuccess},
        // Unexpected, the echo is heard as such and the reply after it is not
        // taken, in one burst or apart.
        {"echo, not expected", {.echo = true}, false, rsInvalidFrame, rsInvalidFrame},
        {"echo and a slow reply, not expected", {.delayMs = 60, .echo = true}, false, rsInvalidFrame, rsInvalidFrame},
    };
    for (const auto& c : cases) {
        controller.faults() = c.faults;
        connection.SetEchoQueryBeforeReply(c.echoExpected);
        client.ReadHoldingRegisters(32501, 12);
        const TOutcome& outcome = next();
        EXPECT_EQ(outcome.info.ReplyStatus, GetParam() == tmRTU ? c.rtu : c.ascii) << c.name;
        EXPECT_EQ(outcome.info.Attempts, 1u) << c.name;
        EXPECT_EQ(outcome.info.EchoHeard, c.faults.echo) << c.name;
        // Let a late reply drain before the next case.
        controller.faults() = TSimFaults{.remaining = 0};
        settle(c.faults.delayMs > 0 ? c.faults.delayMs : 20);
    }
    connection.SetEchoQueryBeforeReply(false);
    client.ReadHoldingRegisters(32501, 12);
    EXPECT_EQ(next().info.ReplyStatus, rsSuccess) << "the line recovers";
}

TEST_P(SimPtyEndToEnd, RetriesRecoverFromOneLostReply)
{
    controller.faults() = TSimFaults{.noReply = true, .remaining = 1};
    connection.SetMaxRetries(2);
    client.ReadHoldingRegisters(32133, 1);
    const TOutcome& outcome = next();
    EXPECT_EQ(outcome.info.ReplyStatus, rsSuccess);
    EXPECT_EQ(outcome.info.Attempts, 2u);
    EXPECT_EQ(server.requestCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, SimPtyEndToEnd, ::testing::Values(tmRTU, tmASCII),
    [](const auto& info) { return std::string(info.param == tmRTU ? "Rtu" : "Ascii"); });

// The simulated controller takes a request as ended after 3.5 characters of
// its line's silence (at least 1.75 ms) and answers then.
TEST(SimPtyServer, RequestSilenceFollowsTheLineSettings)
{
    TSimController controller;
    TSimPtyServer server(controller);
    ASSERT_TRUE(server.open(false));
    TModbusConnection connection;
    connection.SetPort(server.slavePath());
    connection.Open();
    // A pseudo-terminal keeps the bit rate and the stop bits but always reads
    // as 8 data bits without parity, so a character here is 10 or 11 bits.
    const struct {
        std::uint32_t baud;
        TParityScheme parity;
        TStopBits stop;
        long long us;
    } cases[] = {
        {9600, psNone, sb1, 3646},    // 3.5 × 10 bits / 9600 = 3.6458 ms
        {19200, psNone, sb1, 1823},   // 3.5 × 10 bits / 19200 = 1.8229 ms
        {19200, psNone, sb2, 2006},   // 3.5 × 11 bits / 19200 = 2.0052 ms
        {1200, psNone, sb2, 32084},   // 3.5 × 11 bits / 1200 = 32.083 ms
        {38400, psNone, sb1, 1750},   // 0.911 ms: the floor
        {115200, psNone, sb1, 1750},
        {4000, psNone, sb1, 8750},    // a custom rate
    };
    for (const auto& c : cases) {
        connection.SetCustomBaudRate(c.baud);
        connection.SetParity(c.parity);
        connection.SetStopBits(c.stop);
        EXPECT_EQ(server.requestSilence().count(), c.us) << c.baud;
    }

    // The reply leaves no sooner than that silence after the request's last byte.
    connection.SetCustomBaudRate(1200);
    connection.SetParity(psNone);
    connection.SetStopBits(sb2);
    connection.Close();
    TSerialPort port;
    port.open(server.slavePath().toStdString());
    const TBytes request = rtuFrame({1, 3, 0x7D, 0x65, 0, 1});
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(port.write(request.data(), request.size(), 1000));
    ASSERT_TRUE(waitFor([&] { return port.waitForCharacter(0) || server.requestCount() > 0; }));
    ASSERT_TRUE(waitFor([&] { return port.waitForCharacter(0); }));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent).count(),
        32084);
}

// One client, several servers on one line: a request may name its own server.
// Its reply must come from that server; a reply from any other is heard and
// named, never taken, and the wait goes on for the right one.
TEST(SimPtyLineOfServers, ARequestNamesItsServerAndTakesOnlyThatServersReply)
{
    TSimLine line;
    line.addUnit(1)->setParameter(32201, 100);
    TSimController* three = line.addUnit(3);
    three->setParameter(32201, 300);
    TSimPtyServer server(line);
    ASSERT_TRUE(server.open()) << server.errorString().toStdString();
    TModbusConnection connection;
    connection.SetPort(server.slavePath());
    connection.SetReceiveTimeout(250);
    connection.Open();
    TModbusClient client;
    client.SetConnection(&connection);
    client.SetServerAddress(1);
    std::vector<TOutcome> outcomes;
    client.OnHoldingRegistersRead = [&](TModbusClient*, const TTransactionInfo& info, std::uint16_t, std::uint16_t,
                                        const TModbusClient::TRegValues& values) { outcomes.push_back({info, values}); };
    client.OnSingleRegisterWrite = [&](TModbusClient*, const TTransactionInfo& info, std::uint16_t, std::uint16_t) {
        outcomes.push_back({info, {}});
    };

    client.ReadHoldingRegistersFrom(3, 32201, 1);
    client.ReadHoldingRegisters(32201, 1);
    client.WriteSingleRegisterTo(3, 20108, TSimController::keyManual);
    ASSERT_TRUE(waitFor([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes[0].info.ReplyStatus, rsSuccess);
    EXPECT_EQ(outcomes[0].info.ServerAddress, 3);
    EXPECT_EQ(outcomes[0].values, std::vector<std::uint16_t>{300});
    EXPECT_EQ(outcomes[1].info.ServerAddress, 1) << "the client's own address, as before";
    EXPECT_EQ(outcomes[1].values, std::vector<std::uint16_t>{100});
    EXPECT_EQ(outcomes[2].info.ReplyStatus, rsSuccess);
    EXPECT_EQ(three->lastKeyCode(), TSimController::keyManual);
    EXPECT_EQ(line.unit(1)->lastKeyCode(), -1);

    // Server 3 answers with server 4's address: heard, named, not taken.
    three->faults().wrongAddress = true;
    three->faults().remaining = 1;
    client.ReadHoldingRegistersFrom(3, 32201, 1);
    ASSERT_TRUE(waitFor([&] { return outcomes.size() == 4; }));
    EXPECT_EQ(outcomes[3].info.ReplyStatus, rsTimeout);
    EXPECT_EQ(outcomes[3].info.OtherServerHeard, 4);
}
