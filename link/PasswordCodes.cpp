#include "link/PasswordCodes.h"

#include "link/Crc16.h"

#include <QList>

#include <vector>

std::optional<std::uint8_t> TPasswordCodes::windows1252(char32_t c)
{
    // Bytes 0x80 to 0x9F, where Windows-1252 differs from Latin-1; 0 marks the
    // five bytes it leaves undefined, which stand for the control characters
    // of the same number.
    static constexpr char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      //
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<std::uint8_t>(c);
    for (std::uint8_t i = 0; i < 32; ++i)
        if (high[i] == 0 ? c == 0x80u + i : c == high[i])
            return static_cast<std::uint8_t>(0x80 + i);
    return std::nullopt;
}

bool TPasswordCodes::encodable(const QString& text)
{
    for (const uint point : text.toUcs4())
        if (!windows1252(point))
            return false;
    return true;
}

std::uint16_t TPasswordCodes::code(const QString& text)
{
    // Whole code points, so that a character outside the basic plane is one '?'
    // and not two.
    const QList<uint> points = text.toUcs4();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(maxLength);
    for (const uint point : points) {
        if (bytes.size() == static_cast<std::size_t>(maxLength))
            break;
        bytes.push_back(windows1252(point).value_or(std::uint8_t{'?'}));
    }
    return CRC16(bytes.data(), bytes.size());
}

std::uint16_t TPasswordCodes::testa_password(const QString& text)
{
    if (text.isEmpty())
        return cancelledCode;
    if (text == readOnlyText)
        return readOnlyCode;
    return code(text);
}

std::optional<std::uint16_t> TPasswordCodes::testa_senha(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return code(text);
}
