/*
 * Checks the request frames the TCP link builds, both against fixed bytes and against the layout
 * rule: header, then data high byte first, then the CRC of every byte before it, low byte first.
 * Reads are compared whole, while writes go through expectFrame, which recomputes the CRC. So
 * these tests hold only while CRC16 is right, which the first test pins down.
 */
#include "link/Crc16.h"
#include "link/TcpFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using Bytes = std::vector<std::uint8_t>;

TEST(Crc16, CheckValueAndPasswordCodes)
{
    const std::string check = "123456789";
    // The nine-digit string has a fixed check value for this CRC, so a changed polynomial or start
    // value moves it.
    EXPECT_EQ(CRC16(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x4B37);
    // Only the leading `count` bytes take part.
    EXPECT_EQ(CRC16(reinterpret_cast<const std::uint8_t*>(check.data()), 0), 0xFFFF);
    // The two strings differ only in letter case, so their CRCs must differ too.
    const std::string lower = "senha", upper = "SENHA";
    EXPECT_NE(CRC16(reinterpret_cast<const std::uint8_t*>(lower.data()), lower.size()),
              CRC16(reinterpret_cast<const std::uint8_t*>(upper.data()), upper.size()));
}

TEST(TcpFrames, ReadRequestsMatchKnownFrames)
{
    EXPECT_EQ(TTcpFrames::readHoldingRegisters(1, 32501, 13),
              (Bytes{0x01, 0x03, 0x7E, 0xF5, 0x00, 0x0D, 0x8C, 0x15}));
    EXPECT_EQ(TTcpFrames::readHoldingRegisters(1, 0, 10),
              (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}));
}

// Header bytes of a write, followed by the CRC of everything before it, low byte first.
static void expectFrame(const Bytes& frame, const Bytes& body)
{
    // The body plus exactly two CRC bytes; ASSERT stops here so the index reads below stay in
    // range.
    ASSERT_EQ(frame.size(), body.size() + 2);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), frame.begin()));
    const std::uint16_t crc = CRC16(body.data(), body.size());
    EXPECT_EQ(frame[body.size()], crc & 0xFF);
    EXPECT_EQ(frame[body.size() + 1], crc >> 8);
}

TEST(TcpFrames, WriteRequestsLayout)
{
    expectFrame(TTcpFrames::writeSingleRegister(1, 20108, 5), {0x01, 0x06, 0x4E, 0x8C, 0x00, 0x05});
    expectFrame(TTcpFrames::writeSingleRegister(1, 20106, 200), {0x01, 0x06, 0x4E, 0x8A, 0x00, 0xC8});
    // Each value is written high byte first after a byte count of 2 × 2 = 4.
    const std::uint16_t two[] = {0x1234, 0xABCD};
    expectFrame(TTcpFrames::writeMultipleRegisters(1, 20201, two),
                {0x01, 0x10, 0x4E, 0xE9, 0x00, 0x02, 0x04, 0x12, 0x34, 0xAB, 0xCD});
}

TEST(TcpFrames, BlockWriteOfSixtyFiveRegisters)
{
    std::vector<std::uint16_t> values(65);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>(0x8000 + i);
    const Bytes frame = TTcpFrames::writeMultipleRegisters(1, 20201, values);
    // Nine header bytes plus two per value, so 9 + 130 = 139 for 65 values; the byte count at
    // index 6 is 2 × 65 = 130.
    ASSERT_EQ(frame.size(), 9u + 2 * 65);
    EXPECT_EQ(frame[6], 130);
    // The first value 0x8000 splits into 0x80, 0x00; the last, at 7 + 2 × 64, is 0x8000 + 64.
    EXPECT_EQ(frame[7], 0x80);
    EXPECT_EQ(frame[8], 0x00);
    EXPECT_EQ(frame[7 + 2 * 64], 0x80);
    EXPECT_EQ(frame[8 + 2 * 64], 64);
    const std::uint16_t crc = CRC16(frame.data(), frame.size() - 2);
    EXPECT_EQ(frame[frame.size() - 2], crc & 0xFF);
    EXPECT_EQ(frame[frame.size() - 1], crc >> 8);
}

TEST(TcpFrames, BlockWriteRefusesEmptyAndOversized)
{
    // An empty frame means refusal, both for no values and for one past maxWriteCount; exactly
    // maxWriteCount still builds.
    EXPECT_TRUE(TTcpFrames::writeMultipleRegisters(1, 20201, {}).empty());
    std::vector<std::uint16_t> tooMany(TTcpFrames::maxWriteCount + 1);
    EXPECT_TRUE(TTcpFrames::writeMultipleRegisters(1, 20201, tooMany).empty());
    tooMany.pop_back();
    EXPECT_EQ(TTcpFrames::writeMultipleRegisters(1, 20201, tooMany).size(), 9u + 2 * TTcpFrames::maxWriteCount);
}
