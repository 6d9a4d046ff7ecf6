// Frames read from bytes, by table: requests and replies of each function, in
// both framings, with broken checks, cut short, and not frames at all.
#include "link/FrameView.h"

#include "common/FrameBytes.h"

#include <gtest/gtest.h>

using frames::bytes;
using frames::text;

TEST(FrameViewTest, ReadsEachLayoutAndItsCheck)
{
    using C = TFrameView::TCheck;
    // length is how many bytes the view takes as the frame, and dataSize is what it takes as data.
    // For a read reply "01 03 04 00 01 00 02 2A 32", the byte count 4 gives 3 + 4 + 2 = 9 bytes,
    // and 5 bytes of data: the count and the four value bytes.
    struct Case {
        std::vector<std::uint8_t> frame;
        TFraming framing;
        bool request;
        C check;
        std::uint8_t unit;
        std::uint8_t function;
        std::size_t length;
        std::size_t dataSize;
    };
    // Cut-short frames still report what was read: "01 03 7E F5 00" gives length 5 and 3 bytes of
    // data. A frame that is not one reports unit, function and sizes as zero, as in an ASCII frame
    // with the non-hex 'G' or binary bytes read as ASCII. ASCII lengths count the ':' and the
    // closing "\r\n", 17 characters in all.
    const Case cases[] = {
        {bytes("01 03 7E F5 00 0D 8C 15"), TFraming::rtu, true, C::ok, 1, 3, 8, 4},
        {bytes("01 03 7E F5 00 0D 8C 16"), TFraming::rtu, true, C::bad, 1, 3, 8, 4},
        {bytes("01 03 7E F5 00"), TFraming::rtu, true, C::incomplete, 1, 3, 5, 3},
        {bytes("01 03 04 00 01 00 02 2A 32"), TFraming::rtu, false, C::ok, 1, 3, 9, 5},
        // A reply followed by more bytes: the frame ends where its byte count says.
        {bytes("01 03 04 00 01 00 02 2A 32 01 03"), TFraming::rtu, false, C::ok, 1, 3, 9, 5},
        {bytes("01 03 04 00 01"), TFraming::rtu, false, C::incomplete, 1, 3, 5, 3},
        {bytes("01 06 4E 8A 00 C8 BE 9E"), TFraming::rtu, false, C::ok, 1, 6, 8, 4},
        {bytes("01 83 02 C0 F1"), TFraming::rtu, false, C::ok, 1, 0x83, 5, 1},
        {bytes("01 10 4E 89 00 02 04 00 01 00 02 00 00"), TFraming::rtu, true, C::bad, 1, 16, 13, 9},
        {bytes("01 10 4E 89 00 02"), TFraming::rtu, true, C::incomplete, 1, 16, 6, 4},
        {bytes("01 2B 0E 01"), TFraming::rtu, false, C::notAFrame, 1, 0x2B, 0, 0},
        {bytes("01"), TFraming::rtu, false, C::notAFrame, 0, 0, 0, 0},
        // ASCII: 01 03 7E F5 00 0D, LRC 0x7C.
        {text(":01037EF5000D7C\r\n"), TFraming::ascii, true, C::ok, 1, 3, 17, 4},
        {text(":01037EF5000D7D\r\n"), TFraming::ascii, true, C::bad, 1, 3, 17, 4},
        {text(":01037EF500"), TFraming::ascii, true, C::incomplete, 1, 3, 11, 3},
        {text(":01037EG5000D7C\r\n"), TFraming::ascii, true, C::notAFrame, 0, 0, 0, 0},
        {bytes("01 03 7E F5 00 0D 8C 15"), TFraming::ascii, true, C::notAFrame, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TFrameView v = TFrameView::parse(c.frame, c.framing, c.request);
        // Printing the frame names the failing row, since the loop runs every case under one test.
        SCOPED_TRACE(testing::PrintToString(c.frame));
        EXPECT_EQ(v.check(), c.check);
        EXPECT_EQ(v.unit(), c.unit);
        EXPECT_EQ(v.function(), c.function);
        EXPECT_EQ(v.length(), c.length);
        EXPECT_EQ(v.data().size(), c.dataSize);
    }
}

TEST(FrameViewTest, GivesARequestsRangeAReplysWordsAndAnExceptionsCode)
{
    const TFrameView request = TFrameView::parse(bytes("01 03 7E F5 00 0D 8C 15"), TFraming::rtu, true);
    // 0x7EF5 is 32501 and 0x000D is 13.
    EXPECT_EQ(request.firstRegister(), 32501);
    EXPECT_EQ(request.registerCount(), 13);
    const TFrameView reply = TFrameView::parse(bytes("01 03 04 00 01 00 02 2A 32"), TFraming::rtu, false);
    EXPECT_EQ(reply.readWords(), (std::vector<std::uint16_t>{1, 2}));
    // Function 0x83 is 0x03 with its high bit set, which marks an exception reply; the byte after
    // it, 2, is the code.
    const TFrameView refused = TFrameView::parse(bytes("01 83 02 C0 F1"), TFraming::rtu, false);
    EXPECT_TRUE(refused.exception());
    EXPECT_EQ(refused.exceptionCode(), 2);
    // The byte count says 4, but only two data bytes arrived, so the test only requires that no
    // more than one word is read.
    EXPECT_TRUE(TFrameView::parse(bytes("01 03 04 00 01"), TFraming::rtu, false).readWords().size() <= 1);
}
