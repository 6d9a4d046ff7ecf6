#pragma once
#include <array>
#include <cstdint>

// The 5 x 8 dot font of the panel's text display. A glyph is five column
// bytes, left to right; bit 0 of a byte is the top row.
class TLcdFont {
public:
    using Glyph = std::array<std::uint8_t, 5>;

    static constexpr int firstCode = 32;
    static constexpr int lastCode = 126;

    // The glyph of a character code; codes without a glyph are blank.
    static Glyph glyph(char code) { return glyph(static_cast<int>(static_cast<unsigned char>(code))); }
    static Glyph glyph(int code);
};
