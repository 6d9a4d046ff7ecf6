#pragma once
// Turns the controller's LED status word (live register 32133) into the ten
// lamp states and the operating-mode code shown on the display's first page.
#include "panel/PanelLayout.h"

#include <array>
#include <cstdint>

struct TLampState {
    bool lit = false;
    bool flashing = false;
    bool operator==(const TLampState&) const = default;
};

// Indexed by TLed.
struct TLedStates {
    std::array<TLampState, ledCount> lamps{};
    TLampState& operator[](TLed led) { return lamps[static_cast<int>(led)]; }
    const TLampState& operator[](TLed led) const { return lamps[static_cast<int>(led)]; }
    bool operator==(const TLedStates&) const = default;
};

struct TLedDecodeResult {
    TLedStates leds;
    std::uint8_t modeCode = 0; // 3 automatic, 2 manual, 1 inhibited; unchanged when no mode bit is set
};

class TLedDecode {
public:
    static TLedDecodeResult decode(std::uint16_t ledWord, std::uint8_t previousModeCode);
};
