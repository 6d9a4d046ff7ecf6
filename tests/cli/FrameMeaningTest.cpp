// The monitor's reading of frames, in both framings, by table.
#include "cli/FrameMeaning.h"

#include "common/FrameBytes.h"

#include <gtest/gtest.h>

using frames::bytes;
using frames::text;

// The sent flag picks the reading: the same function 6 frame reads "write" when sent and "written"
// when heard.
TEST(FrameMeaning, SaysWhatEachFrameAsksOrAnswers)
{
    struct Case {
        std::vector<std::uint8_t> frame;
        bool sent;
        const char* meaning;
    };
    // A wrong last check byte keeps the reading and adds "(bad check)", in both framings; two
    // bytes alone read as "not a frame".
    const Case cases[] = {
        {bytes("01 03 7E F5 00 0D 8C 15"), true, "unit 1: read 13 registers from 32501"},
        {bytes("01 03 7E F5 00 0D 8C 16"), true, "unit 1: read 13 registers from 32501 (bad check)"},
        {bytes("01 06 4E 8A 00 C8 BE 9E"), true, "unit 1: write 20106 = 200"},
        {bytes("01 06 4E 8A 00 C8 BE 9E"), false, "unit 1: written 20106 = 200"},
        {bytes("01 83 02 C0 F1"), false, "unit 1: exception 02 (illegal data address) to function 3"},
        {bytes("01 03 04 00 01 00 02 2A 32"), false, "unit 1: 2 registers"},
        // ASCII: 01 03 7E F5 00 0D, LRC 0x7C.
        {text(":01037EF5000D7C\r\n"), true, "unit 1: read 13 registers from 32501"},
        {text(":01037EF5000D7D\r\n"), true, "unit 1: read 13 registers from 32501 (bad check)"},
        {bytes("01 03"), false, "not a frame"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFrameMeaning::meaning(c.frame, c.sent), QString::fromLatin1(c.meaning)) << TFrameMeaning::hex(c.frame).toStdString();
    // line() shows 61042 as "61.042", then ">>" for a sent frame, the hex bytes and the meaning.
    EXPECT_EQ(TFrameMeaning::line(61042, true, bytes("01 06 4E 8A 00 C8 BE 9E")),
              QStringLiteral("    61.042 >> 01 06 4E 8A 00 C8 BE 9E  unit 1: write 20106 = 200"));
}
