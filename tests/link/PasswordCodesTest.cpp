/*
 * Pins the static helpers of TPasswordCodes to fixed tables: the 16-bit code of a text, the two
 * answers built on it, and the Windows-1252 byte of one character. The code cases show that text
 * is taken as Windows-1252 bytes, that a character with no such byte counts as one '?' (an astral
 * character included), and that only the first 50 characters count, so 50 and 51 x's share a code.
 */
#include "link/PasswordCodes.h"

#include <gtest/gtest.h>

namespace {

struct CodeCase {
    const char* name;
    QString text;
    std::uint16_t expected;
};

// Expected codes worked out independently from the bytes of each text.
const CodeCase codeCases[] = {
    {"check value", QStringLiteral("123456789"), 0x4B37},
    {"capital", QStringLiteral("Senha"), 0x3531},
    {"lower case", QStringLiteral("senha"), 0xF2B0},
    {"latin1 bytes, not utf8", QStringLiteral("ção"), 0xEBC8},
    {"euro sign is 0x80", QStringLiteral("€1"), 0xA4A1},
    {"curly quotes are 0x93 and 0x94", QStringLiteral("“Senha”"), 0x694D},
    {"more of 0x80 to 0x9F", QStringLiteral("‘x’–Œ"), 0x950E},
    {"Y with diaeresis is 0x9F", QStringLiteral("Ÿ"), 0x28FF},
    {"outside windows-1252 is ?", QStringLiteral("あ1"), 0x94D1},
    {"astral character is one ?", QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("1"), 0x94D1},
    {"49 characters", QString(49, QLatin1Char('x')), 0x9C88},
    {"50 characters", QString(50, QLatin1Char('x')), 0x449C},
    {"51st character ignored", QString(51, QLatin1Char('x')), 0x449C},
    {"many more ignored", QString(50, QLatin1Char('x')) + QStringLiteral("tail"), 0x449C},
};

TEST(PasswordCodes, CodeOfText)
{
    for (const CodeCase& c : codeCases)
        EXPECT_EQ(TPasswordCodes::code(c.text), c.expected) << c.name;
}

TEST(PasswordCodes, ParameterAnswer)
{
    // testa_password answers 0xFFFF for empty text and 0 for the exact read-only text. Any other
    // text answers its plain code, even one that differs from the read-only text only in case or a
    // trailing space.
    EXPECT_EQ(TPasswordCodes::testa_password(QString()), 0xFFFF);
    EXPECT_EQ(TPasswordCodes::testa_password(QStringLiteral("trovamp")), 0);
    // Only the exact read-only text is special.
    EXPECT_EQ(TPasswordCodes::testa_password(QStringLiteral("Trovamp")), TPasswordCodes::code(QStringLiteral("Trovamp")));
    EXPECT_EQ(TPasswordCodes::testa_password(QStringLiteral("trovamp ")), TPasswordCodes::code(QStringLiteral("trovamp ")));
    EXPECT_EQ(TPasswordCodes::testa_password(QStringLiteral("Senha")), 0x3531);
}

TEST(PasswordCodes, CommunicationAnswer)
{
    // Unlike testa_password, testa_senha gives no value at all for empty text.
    EXPECT_EQ(TPasswordCodes::testa_senha(QString()), std::nullopt);
    // The read-only text is an ordinary password here, never read-only access.
    EXPECT_EQ(TPasswordCodes::testa_senha(QStringLiteral("trovamp")), std::optional<std::uint16_t>(0x3E97));
    EXPECT_EQ(TPasswordCodes::testa_senha(QStringLiteral("senha")), std::optional<std::uint16_t>(0xF2B0));
}

TEST(PasswordCodes, Windows1252Bytes)
{
    // Each character is paired with its expected byte, -1 meaning none: U+0081 and U+009D keep
    // their own byte, while U+0080 and U+0091 get none because those bytes belong to the euro sign
    // and to another character.
    const std::pair<char32_t, int> cases[] = {
        {U'A', 0x41},    {U'\u00E7', 0xE7}, {U'\u00A0', 0xA0}, {U'\u20AC', 0x80}, {U'\u2026', 0x85},
        {U'\u2122', 0x99}, {U'\u0178', 0x9F}, {U'\u0081', 0x81}, {U'\u009D', 0x9D},
        {U'\u0080', -1},  {U'\u0091', -1},   {U'\u0100', -1},   {U'\u3042', -1},   {U'\U0001F600', -1},
    };
    for (const auto& [character, byte] : cases) {
        const auto got = TPasswordCodes::windows1252(character);
        EXPECT_EQ(got ? int{*got} : -1, byte) << std::hex << static_cast<std::uint32_t>(character);
    }
    // Every byte but the five undefined ones is reached by exactly one character.
    int reached[256] = {};
    // The scan covers every character below U+3000, and each of the 256 bytes must then be reached
    // exactly once.
    for (char32_t c = 0; c < 0x3000; ++c)
        if (const auto b = TPasswordCodes::windows1252(c))
            ++reached[*b];
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(reached[b], 1) << b;
}

} // namespace
