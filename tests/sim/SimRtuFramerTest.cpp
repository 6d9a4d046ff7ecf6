// Cutting RTU requests out of a byte stream.
#include "SimTestFrames.h"
#include "sim/SimRtuFramer.h"

#include <gtest/gtest.h>

using namespace simtest;

namespace {

std::vector<TSimRtuFramer::TRequest> feedAll(TSimRtuFramer& framer, const Bytes& data)
{
    // The data is fed once, then next() is drained; any incomplete frame stays buffered for the
    // following call.
    framer.feed(data.data(), data.size());
    std::vector<TSimRtuFramer::TRequest> out;
    while (auto request = framer.next())
        out.push_back(*request);
    return out;
}

TEST(SimRtuFramer, ReplyFrameCarriesTheCrcLowByteFirst)
{
    // A reply frame is the address, the PDU and two CRC bytes, low byte first; with the third
    // argument true only those two trailing bytes differ.
    EXPECT_EQ(TSimRtuFramer::frame(1, {3, 0x7E, 0xF5, 0x00, 0x0D}),
              (Bytes{0x01, 0x03, 0x7E, 0xF5, 0x00, 0x0D, 0x8C, 0x15}));
    EXPECT_EQ(TSimRtuFramer::frame(1, {3, 0x7E, 0xF5, 0x00, 0x0D}, true),
              (Bytes{0x01, 0x03, 0x7E, 0xF5, 0x00, 0x0D, 0x73, 0xEA}));
}

TEST(SimRtuFramer, RequestSplitAnywhereIsReassembled)
{
    const Bytes frame = rtu(1, writeMultiplePdu(20201, {1, 2, 3, 0x8004}));
    // The frame is cut at every position from 1 to size - 1, and the first part alone must never
    // yield a request.
    for (std::size_t cut = 1; cut < frame.size(); ++cut) {
        TSimRtuFramer framer;
        EXPECT_TRUE(feedAll(framer, Bytes(frame.begin(), frame.begin() + cut)).empty()) << "cut " << cut;
        const auto requests = feedAll(framer, Bytes(frame.begin() + cut, frame.end()));
        ASSERT_EQ(requests.size(), 1u) << "cut " << cut;
        EXPECT_EQ(requests[0].address, 1);
        EXPECT_EQ(requests[0].pdu, writeMultiplePdu(20201, {1, 2, 3, 0x8004}));
        // raw is the whole frame including address and CRC, while pdu leaves both out.
        EXPECT_EQ(requests[0].raw, frame);
        EXPECT_EQ(framer.buffered(), 0u);
    }
}

TEST(SimRtuFramer, StreamsWithSeveralRequestsAndJunk)
{
    const Bytes read = rtu(1, readPdu(32101, 50));
    const Bytes key = rtu(1, writeSinglePdu(20108, 5));
    const Bytes other = rtu(9, readPdu(32501, 13));
    const Bytes unknownFunction = rtu(1, {0x2B, 0x0E, 0x01, 0x00});
    Bytes badCrc = read;
    // Flipping the lowest bit of the last CRC byte spoils only the check, not the header.
    badCrc.back() ^= 0x01;
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<Bytes> expected; // raw frames in order
    };
    const Case cases[] = {
        {"two requests in one piece", join({read, key}), {read, key}},
        {"another unit's request is framed too", join({other, key}), {other, key}},
        {"text junk before a request", join({Bytes{'h', 'e', 'l', 'l', 'o', '\r', '\n'}, read}), {read}},
        {"bad CRC skipped, next request found", join({badCrc, key}), {key}},
        {"request inside a frame with a bad CRC", join({Bytes(read.begin(), read.begin() + 3), key}), {key}},
        {"unknown function found by its CRC", join({unknownFunction, key}), {unknownFunction, key}},
    };
    for (const Case& c : cases) {
        TSimRtuFramer framer;
        const auto requests = feedAll(framer, c.stream);
        ASSERT_EQ(requests.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].raw, c.expected[i]) << c.what;
        EXPECT_EQ(framer.buffered(), 0u) << c.what;
    }
}

TEST(SimRtuFramer, HeaderPromisingMoreBytesIsFlushedWhenStale)
{
    // Looks like the start of a 249-byte write; a good request follows at once.
    const Bytes junk{0x01, 0x10, 0x00, 0x00, 0x00, 0x78, 0xF0};
    const Bytes key = rtu(1, writeSinglePdu(20108, 1));
    TSimRtuFramer framer;
    EXPECT_TRUE(feedAll(framer, join({junk, key})).empty());
    // Once the line is taken as silent, the unfinished header is dropped and the key frame behind
    // it is found.
    const auto request = framer.flushStale();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->raw, key);
    EXPECT_EQ(framer.buffered(), 0u);
    EXPECT_FALSE(framer.flushStale());
}

TEST(SimRtuFramer, AWriteLongerThanAnRtuFrameIsNoRequestEvenWithItsCrc)
{
    // 124 registers, 248 bytes of data: 257 bytes on the line, one more than a frame holds.
    Bytes pdu{0x10, 0x4E, 0x89, 0x00, 124, 248};
    // Adds the 248 zero data bytes the header announces.
    pdu.resize(pdu.size() + 248, 0x00);
    const Bytes tooLong = rtu(1, pdu);
    ASSERT_EQ(tooLong.size(), TSimRtuFramer::maxFrame + 1);
    const Bytes key = rtu(1, writeSinglePdu(20108, 1));
    TSimRtuFramer framer;
    const auto requests = feedAll(framer, join({tooLong, key}));
    ASSERT_FALSE(requests.empty());
    // Chance frames may be found among the zeros, but none may exceed maxFrame, and the key must
    // still come last.
    for (const auto& r : requests)
        EXPECT_LE(r.raw.size(), TSimRtuFramer::maxFrame);
    EXPECT_EQ(requests.back().raw, key);
}

TEST(SimRtuFramer, LargeJunkIsSkippedAndTheBufferStaysSmall)
{
    Bytes junk(30000);
    std::uint32_t seed = 12345;
    for (auto& b : junk) {
        // Multiply-and-add steps give the same junk on every run; the byte is taken from bits
        // 16..23.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    const Bytes key = rtu(1, writeSinglePdu(20108, 9));
    TSimRtuFramer framer;
    // 4096-byte chunks; the last one is shorter, since 30000 = 7 x 4096 + 1328.
    for (std::size_t at = 0; at < junk.size(); at += 4096) {
        const Bytes chunk(junk.begin() + static_cast<std::ptrdiff_t>(at),
                          junk.begin() + static_cast<std::ptrdiff_t>(std::min(junk.size(), at + 4096)));
        feedAll(framer, chunk); // random bytes may hold a frame by chance; what follows counts
        // The bound is the longest frame a header can announce: 7 header bytes, 255 data bytes and
        // 2 CRC bytes make 264.
        EXPECT_LE(framer.buffered(), 9u + 255u); // at most one unfinished request
    }
    framer.flushStale(); // the line fell silent
    const auto requests = feedAll(framer, key);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw, key);
    // More than half the junk, i.e. over 15000 bytes, must have been counted as skipped.
    EXPECT_GT(framer.skipped(), junk.size() / 2);
}

} // namespace
