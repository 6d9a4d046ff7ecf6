#include "panel/LedDecode.h"

namespace {
bool bit(std::uint16_t word, int n)
{
    return (word >> n) & 1u;
}

// A lamp with a flashing bit and a steady bit: the flashing bit wins.
TLampState flashOrSteady(std::uint16_t word, int flashBit, int steadyBit)
{
    if (bit(word, flashBit))
        return {true, true};
    return {bit(word, steadyBit), false};
}
} // namespace

TLedDecodeResult TLedDecode::decode(std::uint16_t word, std::uint8_t previousModeCode)
{
    TLedDecodeResult r;
    TLedStates& l = r.leds;
    // red and yel flash whenever they are lit: their flashing state is fixed.
    l[TLed::red] = {bit(word, 12), true};
    l[TLed::mot] = flashOrSteady(word, 13, 6);
    l[TLed::gok] = flashOrSteady(word, 14, 5);
    l[TLed::rok] = flashOrSteady(word, 15, 1);
    l[TLed::rac] = {bit(word, 2), false};
    l[TLed::gac] = {bit(word, 4), false};
    // The mode bits are tested in this order; with several set, the last one tested wins.
    r.modeCode = previousModeCode;
    l[TLed::autoMode] = {bit(word, 7), false};
    if (bit(word, 7))
        r.modeCode = 3;
    l[TLed::man] = {bit(word, 8), false};
    if (bit(word, 8))
        r.modeCode = 2;
    l[TLed::dsl] = {bit(word, 9), false};
    if (bit(word, 9))
        r.modeCode = 1;
    l[TLed::yel] = {bit(word, 11), true};
    return r;
}
