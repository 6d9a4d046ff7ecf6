/*
 * Checks that decoding a 16-bit status word gives the lit and flashing state of each lamp and a
 * mode code. The previous mode code is passed in and comes back unchanged when no mode bit is set.
 * Expected lamp sets are built from short lists, and every lamp's lit and flashing flags are
 * compared one by one.
 */
#include "panel/LedDecode.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// A lamp the case expects to be lit, and whether it should flash.
struct Lit {
    TLed led;
    bool flashing;
};

// The red and yel lamps carry the flashing flag even when unlit, so the expected states start that
// way and always keep it for those two.
TLedStates expected(std::initializer_list<Lit> lit)
{
    TLedStates s;
    s[TLed::red].flashing = true; // red and yel always flash when lit
    s[TLed::yel].flashing = true;
    for (const Lit& l : lit)
        s[l.led] = {true, l.flashing || l.led == TLed::red || l.led == TLed::yel};
    return s;
}

// A status word, the mode code passed in, and the expected lamps and mode code.
struct Case {
    quint16 word;
    quint8 previousMode;
    TLedStates leds;
    quint8 mode;
};

TEST(LedDecode, WordsGiveLampsAndModeCode)
{
    // The mode code comes from the autoMode, man and dsl bits. For example, 0x0380 sets all three
    // and gives 1, 0x0180 sets autoMode and man and gives 2, and 0x0080 sets autoMode alone and
    // gives 3. Separate flashing bits (0x2000, 0x8000, 0x4000) make mot, rok and gok flash. The
    // flashing bits for rok and gok light those lamps even without their steady bits.
    const Case cases[] = {
        {0x0000, 2, expected({}), 2}, // nothing lit, mode kept
        {0x2040, 0, expected({{TLed::mot, true}}), 0}, // flashing bit wins over the steady one
        {0x0040, 0, expected({{TLed::mot, false}}), 0},
        {0x0380, 3, expected({{TLed::autoMode, false}, {TLed::man, false}, {TLed::dsl, false}}), 1},
        {0x0180, 0, expected({{TLed::autoMode, false}, {TLed::man, false}}), 2},
        {0x0080, 1, expected({{TLed::autoMode, false}}), 3},
        {0x0002, 0, expected({{TLed::rok, false}}), 0},
        {0x8002, 0, expected({{TLed::rok, true}}), 0},
        {0x0004, 0, expected({{TLed::rac, false}}), 0},
        {0x0010, 0, expected({{TLed::gac, false}}), 0},
        {0x0020, 0, expected({{TLed::gok, false}}), 0},
        {0x4000, 0, expected({{TLed::gok, true}}), 0},
        {0x0800, 0, expected({{TLed::yel, true}}), 0},
        {0x1000, 0, expected({{TLed::red, true}}), 0},
        {0x0409, 2, expected({}), 2}, // bits 0, 3 and 10 drive nothing
        {0xFFFF, 0,
         expected({{TLed::gac, false}, {TLed::gok, true}, {TLed::mot, true}, {TLed::rac, false}, {TLed::rok, true},
                   {TLed::red, true}, {TLed::yel, true}, {TLed::dsl, false}, {TLed::man, false},
                   {TLed::autoMode, false}}),
         1},
    };
    for (const Case& c : cases) {
        const TLedDecodeResult r = TLedDecode::decode(c.word, c.previousMode);
        // Lit and flashing are compared separately, so a failure names the lamp and the flag that
        // differ.
        for (int i = 0; i < ledCount; ++i) {
            EXPECT_EQ(r.leds.lamps[i].lit, c.leds.lamps[i].lit) << std::hex << c.word << " lamp " << i;
            EXPECT_EQ(r.leds.lamps[i].flashing, c.leds.lamps[i].flashing) << std::hex << c.word << " lamp " << i;
        }
        EXPECT_EQ(r.modeCode, c.mode) << std::hex << c.word;
    }
}

} // namespace
