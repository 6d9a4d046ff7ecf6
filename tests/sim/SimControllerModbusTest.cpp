// The simulated controller's Modbus answers: PDU bytes in, PDU bytes out.
#include "SimTestFrames.h"
#include "link/PasswordCodes.h"
#include "sim/SimController.h"

#include <gtest/gtest.h>

using namespace simtest;

namespace {

// Reads 13 registers from 32501. A reply is the function code, a byte count of 2 per register
// (here 26), then each register high byte first, so the 0x1234 set at 32502 arrives as 0x12 then
// 0x34 at bytes 4 and 5.
TEST(SimControllerModbus, ReadReturnsTheHeldRegistersMostSignificantByteFirst)
{
    TSimController sim;
    sim.setReg(32502, 0x1234);
    const auto reply = sim.handlePdu(1, readPdu(32501, 13));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 2u + 26u);
    EXPECT_EQ((*reply)[0], 3);
    EXPECT_EQ((*reply)[1], 26);
    EXPECT_EQ((*reply)[2], 0x00); // 32501 model code 2
    EXPECT_EQ((*reply)[3], 0x02);
    EXPECT_EQ((*reply)[4], 0x12); // 32502
    EXPECT_EQ((*reply)[5], 0x34);
    // Every decoded word is checked against what the simulator holds, not only the two words set
    // or asserted above.
    const auto values = words(*reply);
    for (std::uint16_t i = 0; i < 13; ++i)
        EXPECT_EQ(values[i], sim.reg(static_cast<std::uint16_t>(32501 + i))) << "register " << 32501 + i;
}

TEST(SimControllerModbus, ReadRangeAndCountLimits)
{
    struct Case {
        std::uint16_t first, count;
        std::uint8_t exception; // 0 = answered
    };
    // Readable registers run from 32100 to 32600: 32476 x 125 ends exactly at 32600, but 32600 x 2
    // and 32590 x 12 both end at 32601 and get code 2, as do reads at the write addresses 20108
    // and 20201. A count of 0 or above 125 gets code 3 whatever the range.
    const Case cases[] = {
        {32100, 1, 0}, {32600, 1, 0}, {32476, 125, 0}, {32101, 50, 0}, {32201, 80, 0},
        {32099, 1, 2}, {32600, 2, 2}, {32590, 12, 2}, {20108, 1, 2}, {20201, 65, 2},
        {32101, 0, 3}, {32101, 126, 3},
    };
    TSimController sim;
    for (const Case& c : cases) {
        const auto reply = sim.handlePdu(1, readPdu(c.first, c.count));
        ASSERT_TRUE(reply) << c.first << " x " << c.count;
        if (c.exception == 0) {
            EXPECT_EQ((*reply)[0], 3) << c.first << " x " << c.count;
            EXPECT_EQ(reply->size(), 2u + 2u * c.count);
        } else {
            // An exception reply is function 3 with its top bit set (0x83), then the code.
            EXPECT_EQ(*reply, (Bytes{0x83, c.exception})) << c.first << " x " << c.count;
        }
    }
}

TEST(SimControllerModbus, RefusedRequestsGiveTheirExceptionAndChangeNothing)
{
    struct Case {
        const char* what;
        Bytes pdu;
        std::uint8_t exception;
    };
    // In a function 16 PDU byte 5 is the byte count: three registers need 6 bytes, so setting it
    // to 4 and dropping the last two data bytes leaves a request whose byte count disagrees with
    // its register count.
    Bytes byteCountShort = writeMultiplePdu(20201, {1, 2, 3});
    byteCountShort[5] = 4;
    byteCountShort.resize(byteCountShort.size() - 2);
    // Code 1 is for functions the simulator does not serve, 2 for addresses or block sizes it does
    // not take, and 3 for values or lengths it refuses. For example, 20260 plus seven words
    // reaches 20266, one past 20265.
    const Case cases[] = {
        {"read input registers", Bytes{4, 0x7D, 0x65, 0x00, 0x01}, 1},
        {"unknown function", Bytes{0x2B, 0x0E, 0x01, 0x00}, 1},
        {"key code above 9", writeSinglePdu(20108, 10), 3},
        {"maintenance mark other than 200", writeSinglePdu(20106, 199), 3},
        {"single write to an unused register", writeSinglePdu(20107, 1), 2},
        {"single write into the status block", writeSinglePdu(32501, 4), 2},
        {"clock block of six words", writeMultiplePdu(20100, {10, 5, 9, 3, 2, 31}), 2},
        {"clock hour 24", writeMultiplePdu(20100, {24, 5, 9, 3, 2, 31, 0}), 3},
        {"clock 31 February", writeMultiplePdu(20100, {10, 5, 9, 31, 2, 31, 0}), 3},
        {"parameter block past 20265", writeMultiplePdu(20260, std::vector<std::uint16_t>(7, 1)), 2},
        {"byte count does not match the count", byteCountShort, 3},
        {"read of wrong length", Bytes{3, 0x7D, 0x65, 0}, 3},
    };
    TSimController sim;
    // A fresh simulator is the reference: after every refused request the registers, the key code
    // and the clock must still match it.
    const TSimController before;
    for (const Case& c : cases) {
        const auto reply = sim.handlePdu(1, c.pdu);
        ASSERT_TRUE(reply) << c.what;
        // The refusal echoes the request's function code with 0x80 set, for example 0x86 for a
        // single write.
        EXPECT_EQ(*reply, (Bytes{static_cast<std::uint8_t>(c.pdu[0] | 0x80), c.exception})) << c.what;
    }
    for (std::uint16_t r = 32100; r <= 32600; ++r)
        EXPECT_EQ(sim.reg(r), before.reg(r)) << "register " << r;
    // -1 means no key code has been taken.
    EXPECT_EQ(sim.lastKeyCode(), -1);
    EXPECT_EQ(sim.clock().hour, before.clock().hour);
}

// Only registers inside the parameter block can be protected; 32200 and 32281 lie just outside it
// and are refused.
TEST(SimControllerModbus, ProtectedParametersKeepTheirBitThroughWrites)
{
    TSimController sim;
    EXPECT_TRUE(sim.protect(32205));
    EXPECT_FALSE(sim.protect(32200));
    EXPECT_FALSE(sim.protect(32281));
    EXPECT_EQ(sim.reg(32205), 0x8000 | 5);
    std::vector<std::uint16_t> values(65);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>(sim.reg(static_cast<std::uint16_t>(32201 + i)) & 0x7FFF);
    values[4] = 9;
    ASSERT_TRUE(sim.handlePdu(1, writeMultiplePdu(20201, values)));
    EXPECT_EQ(sim.reg(32205), 0x8000 | 9);
    EXPECT_EQ(sim.reg(32204), values[3]);
}

// The model code changes the default parameter values as well as register 32501.
TEST(SimControllerModbus, ParameterBlockFollowsTheModel)
{
    struct Case {
        std::uint16_t model;
        std::uint16_t r32214, r32237, r32245;
    };
    for (const Case& c : {Case{2, 40, 0, 0}, Case{4, 1, 5, 10}}) {
        TSimController sim;
        sim.setModelCode(c.model);
        EXPECT_EQ(sim.reg(32501), c.model);
        EXPECT_EQ(sim.reg(32214), c.r32214) << "model " << c.model;
        EXPECT_EQ(sim.reg(32237), c.r32237) << "model " << c.model;
        EXPECT_EQ(sim.reg(32245), c.r32245) << "model " << c.model;
    }
}

// A 65-word block written at 20201 lands on 32201..32265, so 32266 must be left as it was.
TEST(SimControllerModbus, ParameterBlockIsStoredAt32201AndLogged)
{
    TSimController sim;
    std::vector<std::uint16_t> values(65);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>(1000 + 7 * i);
    // Unlike the previous test, the bit is set in the written value itself and is stored
    // unchanged.
    values[3] |= 0x8000; // protection bit travels as it is
    const std::uint16_t after = sim.reg(32266);
    const auto reply = sim.handlePdu(1, writeMultiplePdu(20201, values));
    ASSERT_TRUE(reply);
    // The reply echoes function 16, the start address 20201 (0x4EE9) and the count 65.
    EXPECT_EQ(*reply, (Bytes{16, 0x4E, 0xE9, 0x00, 65}));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(sim.reg(static_cast<std::uint16_t>(32201 + i)), values[i]) << "register " << 32201 + i;
    EXPECT_EQ(sim.reg(32266), after);
    // The next parameter read shows what was stored.
    const auto read = sim.handlePdu(1, readPdu(32201, 80));
    ASSERT_TRUE(read);
    const auto stored = words(*read);
    EXPECT_EQ(std::vector<std::uint16_t>(stored.begin(), stored.begin() + 65), values);
    // Only the write is logged, not the read that follows it.
    ASSERT_EQ(sim.writes().size(), 1u);
    EXPECT_EQ(sim.writes()[0].function, 16);
    EXPECT_EQ(sim.writes()[0].first, 20201);
    EXPECT_EQ(sim.writes()[0].values, values);
    EXPECT_EQ(sim.writes()[0].exceptionCode, 0);
}

TEST(SimControllerModbus, ClockWriteSetsTheControllerClock)
{
    TSimController sim;
    // The words are hour, minute, second, day, month, year and a seventh word; the reply's 0x4E84
    // is 20100.
    const Bytes pdu = writeMultiplePdu(20100, {14, 5, 9, 3, 2, 31, 1});
    const auto reply = sim.handlePdu(1, pdu);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (Bytes{16, 0x4E, 0x84, 0x00, 7}));
    EXPECT_EQ(sim.clock().hour, 14);
    EXPECT_EQ(sim.clock().minute, 5);
    EXPECT_EQ(sim.clock().second, 9);
    EXPECT_EQ(sim.clock().day, 3);
    EXPECT_EQ(sim.clock().month, 2);
    EXPECT_EQ(sim.clock().year, 31);
    // The status block mirrors the clock: hour in the high byte of 32128, second and minute packed
    // as second << 8 | minute in 32129.
    EXPECT_EQ(sim.reg(32128) >> 8, 14);
    EXPECT_EQ(sim.reg(32129), (9 << 8) | 5);
}

// Writing 200 to 20106 replaces the countdown in 32506 (here 3) with the interval from 32261, and
// stamps 32507 and 32509 with the clock's day and year.
TEST(SimControllerModbus, MaintenanceMarkRestartsTheCountdownFromTheInterval)
{
    TSimController sim;
    sim.setClock({10, 0, 0, 15, 3, 27, 0});
    sim.setReg(32261, 200); // interval in hours
    sim.setReg(32506, 3);
    const auto reply = sim.handlePdu(1, writeSinglePdu(20106, 200));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, writeSinglePdu(20106, 200));
    EXPECT_EQ(sim.reg(32506), 200);
    EXPECT_EQ(sim.reg(32507), 15);
    EXPECT_EQ(sim.reg(32508), 9);
    EXPECT_EQ(sim.reg(32509), 27);
}

// The key code 2 write is echoed, switches the mode from automatic to manual and sets bit 8 of
// 32133.
TEST(SimControllerModbus, KeyCodeIsEchoedRememberedAndActedOn)
{
    TSimController sim;
    ASSERT_EQ(sim.mode(), TSimController::Mode::automatic);
    const auto reply = sim.handlePdu(1, writeSinglePdu(20108, 2));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, writeSinglePdu(20108, 2));
    EXPECT_EQ(sim.lastKeyCode(), 2);
    EXPECT_EQ(sim.mode(), TSimController::Mode::manual);
    EXPECT_TRUE(sim.reg(32133) & (1u << 8));
}

// Address 0 is a broadcast: writes are carried out and logged but never answered, and a read gets
// no reply and no log entry. The refused key code 77 is logged with code 3, but the last key code
// stays 3.
TEST(SimControllerModbus, BroadcastExecutesWritesWithoutReply)
{
    TSimController sim;
    EXPECT_FALSE(sim.handlePdu(0, writeSinglePdu(20108, 3)));
    EXPECT_EQ(sim.mode(), TSimController::Mode::inhibit);
    EXPECT_FALSE(sim.handlePdu(0, readPdu(32101, 50)));
    EXPECT_FALSE(sim.handlePdu(0, writeSinglePdu(20108, 77))); // refused, still silent
    ASSERT_EQ(sim.writes().size(), 2u);
    EXPECT_EQ(sim.writes()[0].address, 0);
    EXPECT_EQ(sim.writes()[1].exceptionCode, 3);
    EXPECT_EQ(sim.lastKeyCode(), 3);
}

// The default address is 1; requests for other units are neither executed nor logged, and once the
// address is changed to 7 unit 1 is ignored too.
TEST(SimControllerModbus, OtherUnitsAreIgnoredAndTheAddressIsConfigurable)
{
    TSimController sim;
    EXPECT_FALSE(sim.handlePdu(2, writeSinglePdu(20108, 2)));
    EXPECT_FALSE(sim.handlePdu(2, readPdu(32101, 1)));
    EXPECT_TRUE(sim.writes().empty());
    EXPECT_EQ(sim.mode(), TSimController::Mode::automatic);

    sim.setServerAddress(7);
    EXPECT_FALSE(sim.handlePdu(1, readPdu(32101, 1)));
    EXPECT_TRUE(sim.handlePdu(7, readPdu(32101, 1)));
}

// Each password register holds CRC16 of its text and 0 when the text is empty. Non-ASCII
// characters are hashed as Latin-1 bytes, so "á" becomes 0xE1, and only the first 50 characters
// count.
TEST(SimControllerModbus, PasswordCodesAreTheCrcOfTheirTexts)
{
    TSimController sim;
    EXPECT_EQ(sim.reg(32510), 0);
    EXPECT_EQ(sim.reg(32513), 0);
    sim.setCommunicationPassword("123456789");
    EXPECT_EQ(sim.reg(32513), 0x4B37);
    sim.setParameterPasswords(QString("123456789"), QString(), QStringLiteral("senh\u00e1"));
    EXPECT_EQ(sim.reg(32510), 0x4B37);
    EXPECT_EQ(sim.reg(32511), 0); // empty: no such password
    const std::uint8_t latin1[] = {'s', 'e', 'n', 'h', 0xE1};
    EXPECT_EQ(sim.reg(32512), CRC16(latin1, sizeof latin1));
    // Only the first 50 characters count.
    const std::string fifty(50, 'x');
    sim.setCommunicationPassword(fifty + "tail");
    EXPECT_EQ(sim.reg(32513), CRC16(reinterpret_cast<const std::uint8_t*>(fifty.data()), 50));
    sim.setCommunicationPassword(std::string());
    EXPECT_EQ(sim.reg(32513), 0);
}

// A fault with a remaining count applies to the next requests addressed to this unit. An injected
// exception refuses the request without executing it, and the following request is served
// normally.
TEST(SimControllerModbus, FaultsShapeTheReplyForTheCountedRequests)
{
    TSimController sim;
    sim.faults().exceptionCode = 4;
    sim.faults().remaining = 1;
    TSimReply reply = sim.serve(1, writeSinglePdu(20108, 2));
    ASSERT_TRUE(reply.pdu);
    EXPECT_EQ(*reply.pdu, (Bytes{0x86, 4}));
    EXPECT_EQ(sim.mode(), TSimController::Mode::automatic); // refused, not executed
    reply = sim.serve(1, writeSinglePdu(20108, 2));
    ASSERT_TRUE(reply.pdu);
    EXPECT_EQ(*reply.pdu, writeSinglePdu(20108, 2));
    EXPECT_EQ(sim.mode(), TSimController::Mode::manual);

    // Faults are reset between parts so that each part sees only its own settings.
    sim.faults() = TSimFaults{};
    sim.faults().noReply = true;
    sim.faults().remaining = 1;
    // A dropped request is never executed, and once the count is used up the next request is
    // answered.
    reply = sim.serve(2, readPdu(32101, 1)); // another unit's request does not use up the count
    EXPECT_FALSE(reply.pdu);
    reply = sim.serve(1, writeSinglePdu(20108, 3));
    EXPECT_FALSE(reply.pdu);
    EXPECT_FALSE(reply.echo);
    EXPECT_EQ(sim.mode(), TSimController::Mode::manual); // never heard
    EXPECT_TRUE(sim.serve(1, readPdu(32101, 1)).pdu);

    sim.faults() = TSimFaults{};
    sim.faults().badCrc = true;
    sim.faults().wrongAddress = true;
    sim.faults().echo = true;
    sim.faults().delayMs = 40;
    sim.faults().splitSegments = 3;
    // These faults only shape how the reply is framed and sent; the request itself is still
    // executed.
    reply = sim.serve(1, writeSinglePdu(20108, 1));
    ASSERT_TRUE(reply.pdu);
    EXPECT_EQ(*reply.pdu, writeSinglePdu(20108, 1));
    EXPECT_EQ(sim.mode(), TSimController::Mode::automatic); // executed
    EXPECT_TRUE(reply.corruptCheck);
    EXPECT_TRUE(reply.echo);
    EXPECT_NE(reply.address, 1);
    EXPECT_EQ(reply.delayMs, 40);
    EXPECT_EQ(reply.segments, 3);
}

} // namespace

namespace {
// The simulator and TPasswordCodes::code must agree on text with characters outside Latin-1 as
// well.
TEST(SimControllerPasswords, CodesAreThoseTheProgramComputesForTheSameText)
{
    TSimController sim;
    const QString text = QString::fromUtf8("€ senha “1”");
    sim.setParameterPasswords(text, QString(), QString());
    EXPECT_EQ(sim.reg(32510), TPasswordCodes::code(text));
    EXPECT_EQ(sim.reg(32511), 0) << "no password";
}
} // namespace
