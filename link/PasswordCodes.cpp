#include "link/PasswordCodes.h"

#include "link/Crc16.h"

#include <QList>

#include <vector>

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
        bytes.push_back(point <= 0xFF ? static_cast<std::uint8_t>(point) : std::uint8_t{'?'});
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
