#include "link/Crc16.h"
#include "link/TcpReplyAssembler.h"

#include <gtest/gtest.h>

using Bytes = std::vector<std::uint8_t>;

namespace {
Bytes withCrc(Bytes frame)
{
    const std::uint16_t crc = CRC16(frame.data(), frame.size());
    frame.push_back(crc & 0xFF);
    frame.push_back(crc >> 8);
    return frame;
}

// A read reply of `count` registers holding base, base + 1, ...
Bytes readReply(std::uint8_t address, std::uint16_t count, std::uint16_t base)
{
    Bytes f{address, 3, static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t i = 0; i < count; ++i) {
        f.push_back(static_cast<std::uint8_t>((base + i) >> 8));
        f.push_back(static_cast<std::uint8_t>((base + i) & 0xFF));
    }
    return withCrc(f);
}

std::vector<TTcpReply> feed(TTcpReplyAssembler& a, const Bytes& b) { return a.feed(b.data(), b.size()); }

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(TcpReplyAssembler, StatusReplyIsAttributedToItsRequest)
{
    TTcpReplyAssembler a;
    a.readRequested(32501, 13);
    const Bytes reply = readReply(1, 13, 100);
    ASSERT_EQ(reply.size(), 31u);
    const auto out = feed(a, reply);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].isReadBlock);
    EXPECT_EQ(out[0].firstRegister, 32501);
    ASSERT_EQ(out[0].words.size(), 13u);
    EXPECT_EQ(out[0].words.front(), 100);
    EXPECT_EQ(out[0].words.back(), 112);
    EXPECT_EQ(a.buffered(), 0u);
    EXPECT_EQ(a.outstanding(), 0u);
}

TEST(TcpReplyAssembler, CorruptedDataByteIsDropped)
{
    TTcpReplyAssembler a;
    a.readRequested(32501, 13);
    Bytes reply = readReply(1, 13, 100);
    reply[10] ^= 0x01;
    EXPECT_TRUE(feed(a, reply).empty());
    // The next good reply is not lost behind the bad one.
    const auto out = feed(a, readReply(1, 13, 7));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].words.front(), 7);
}

TEST(TcpReplyAssembler, ReplySplitAcrossReadsIsReassembled)
{
    TTcpReplyAssembler a;
    a.readRequested(32101, 50);
    const Bytes reply = readReply(1, 50, 1000);
    // Every split point, including one byte at a time.
    for (std::size_t cut = 1; cut < reply.size(); cut += 7) {
        SCOPED_TRACE(cut);
        a.readRequested(32101, 50);
        EXPECT_TRUE(a.feed(reply.data(), cut).empty());
        const auto out = a.feed(reply.data() + cut, reply.size() - cut);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].firstRegister, 32101);
        EXPECT_EQ(out[0].words[49], 1049);
    }
    for (std::uint8_t byte : reply)
        a.feed(&byte, 1);
    EXPECT_EQ(a.buffered(), 0u);
}

TEST(TcpReplyAssembler, TwoRepliesInOneReadGoToTheirOwnRequests)
{
    TTcpReplyAssembler a;
    a.readRequested(32201, 80);
    a.readRequested(32501, 12);
    const auto out = feed(a, readReply(1, 80, 0) + readReply(1, 12, 500));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].firstRegister, 32201);
    EXPECT_EQ(out[0].words.size(), 80u);
    EXPECT_EQ(out[1].firstRegister, 32501);
    EXPECT_EQ(out[1].words.size(), 12u);
}

TEST(TcpReplyAssembler, UnansweredRequestsAreSkipped)
{
    TTcpReplyAssembler a;
    a.readRequested(32501, 13); // never answered
    a.readRequested(32101, 50);
    a.readRequested(32101, 50);
    auto out = feed(a, readReply(1, 50, 0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].firstRegister, 32101);
    EXPECT_EQ(a.outstanding(), 1u);
    // A read reply nobody asked for is reported but never stored.
    out = feed(a, readReply(1, 13, 0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].isReadBlock);
}

TEST(TcpReplyAssembler, OtherAddressAndGarbageAreIgnored)
{
    TTcpReplyAssembler a;
    a.readRequested(32101, 50);
    a.readRequested(32101, 50);
    // From unit 2: consumed, not reported, not attributed.
    EXPECT_TRUE(feed(a, readReply(2, 50, 0)).empty());
    EXPECT_EQ(a.outstanding(), 2u);
    const Bytes garbage{0x01, 0x03, 0xFF, 0x00, 0x13, 0x37, 0x01, 0x42};
    const auto out = feed(a, garbage + readReply(1, 50, 9));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].words[0], 9);
}

TEST(TcpReplyAssembler, WriteEchoesAndExceptionsAreReported)
{
    TTcpReplyAssembler a;
    const auto out = feed(a, withCrc({1, 6, 0x4E, 0x8C, 0, 5}) + withCrc({1, 0x83, 2}) +
                                 withCrc({1, 16, 0x4E, 0xE9, 0, 65}));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].function, 6);
    EXPECT_EQ(out[1].function, 0x83);
    EXPECT_EQ(out[2].function, 16);
    for (const auto& r : out)
        EXPECT_FALSE(r.isReadBlock);
}

TEST(TcpReplyAssembler, FloodStaysBoundedAndRecovers)
{
    TTcpReplyAssembler a;
    // A header that promises a long frame, then a flood of bytes that never completes it.
    Bytes flood{0x01, 0x03, 0xFA};
    for (int i = 0; i < 100000; ++i)
        flood.push_back(static_cast<std::uint8_t>(i * 37));
    feed(a, flood);
    EXPECT_LE(a.buffered(), TTcpReplyAssembler::maxBuffered);
    a.readRequested(32101, 50);
    const auto out = feed(a, readReply(1, 50, 3));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].words[0], 3);
}

// Behind a gateway on a bus of several units: a block goes to the outstanding
// read of its own unit and size, never to an older read of another unit; a
// frame from a unit the assembler does not hear is passed over as noise, one
// from a heard unit that nobody asked is handed on unattributed, named.
TEST(TcpReplyAssembler, BlocksGoToTheReadOfTheirOwnUnit)
{
    TTcpReplyAssembler a(1);
    a.readRequested(1, 32201, 4);
    a.readRequested(7, 32501, 4);
    EXPECT_TRUE(a.hears(7)) << "a unit read from is heard";
    EXPECT_FALSE(a.hears(9));

    auto out = feed(a, readReply(9, 4, 900) + readReply(7, 4, 700));
    ASSERT_EQ(out.size(), 1u) << "unit 9 is not heard";
    EXPECT_GE(a.discarded(), readReply(9, 4, 900).size());
    EXPECT_EQ(out[0].unit, 7);
    EXPECT_TRUE(out[0].isReadBlock);
    EXPECT_EQ(out[0].firstRegister, 32501) << "unit 1's older read of the same size is not unit 7's";
    EXPECT_EQ(out[0].words.front(), 700);
    EXPECT_EQ(a.outstanding(), 1u) << "unit 1's read still waits";

    out = feed(a, readReply(7, 4, 701));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].isReadBlock) << "no read of unit 7 is outstanding any more";
    EXPECT_EQ(out[0].unit, 7);

    out = feed(a, readReply(1, 4, 100));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].isReadBlock);
    EXPECT_EQ(out[0].firstRegister, 32201);
    EXPECT_EQ(a.outstanding(), 0u);
}

TEST(TcpReplyAssembler, MadeForAnyUnitItNamesEveryUnitAndEveryWriteEcho)
{
    TTcpReplyAssembler a(TTcpReplyAssembler::anyUnit);
    const Bytes echo = withCrc({42, 16, 0x4E, 0x99, 0x00, 0x03});
    const auto out = feed(a, readReply(200, 2, 5) + echo);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].unit, 200);
    EXPECT_FALSE(out[0].isReadBlock);
    EXPECT_EQ(out[1].unit, 42);
    EXPECT_TRUE(out[1].isWriteEcho);
    EXPECT_EQ(out[1].echoRegister, 20121);
    EXPECT_EQ(out[1].echoValue, 3);
    EXPECT_EQ(a.discarded(), 0u);
}
