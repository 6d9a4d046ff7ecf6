#pragma once
// What each word of a read reply means: the register's name, and its value in
// its unit with the scale the panel's display uses, so a reply checked in the
// traffic monitor reads as the panel would show it (32101 = 220 V). Registers
// whose meaning this program does not know are shown as their raw word.
// Decoded only for the row the user asks about. Plain logic.
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

struct TRegisterValue {
    std::uint16_t registerNumber = 0;
    std::uint16_t word = 0;
    QString name;  // empty: no known meaning
    QString value; // in its unit; the raw word when the meaning is unknown
    bool known() const { return !name.isEmpty(); }
};

class TRegisterDecode {
public:
    // The registers first, first + 1, ... holding 'words'.
    static std::vector<TRegisterValue> decode(std::uint16_t first, std::span<const std::uint16_t> words);
    // The raw word, in decimal and in hex: "220 (0x00DC)".
    static QString rawText(std::uint16_t word);
};
