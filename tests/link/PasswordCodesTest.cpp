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
    {"outside latin1 is ?", QStringLiteral("€1"), 0x94D1},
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
    EXPECT_EQ(TPasswordCodes::testa_password(QString()), 0xFFFF);
    EXPECT_EQ(TPasswordCodes::testa_password(QStringLiteral("trovamp")), 0);
    // Only the exact read-only text is special.
    EXPECT_EQ(TPasswordCodes::testa_password(QStringLiteral("Trovamp")), TPasswordCodes::code(QStringLiteral("Trovamp")));
    EXPECT_EQ(TPasswordCodes::testa_password(QStringLiteral("trovamp ")), TPasswordCodes::code(QStringLiteral("trovamp ")));
    EXPECT_EQ(TPasswordCodes::testa_password(QStringLiteral("Senha")), 0x3531);
}

TEST(PasswordCodes, CommunicationAnswer)
{
    EXPECT_EQ(TPasswordCodes::testa_senha(QString()), std::nullopt);
    // The read-only text is an ordinary password here, never read-only access.
    EXPECT_EQ(TPasswordCodes::testa_senha(QStringLiteral("trovamp")), std::optional<std::uint16_t>(0x3E97));
    EXPECT_EQ(TPasswordCodes::testa_senha(QStringLiteral("senha")), std::optional<std::uint16_t>(0xF2B0));
}

} // namespace
