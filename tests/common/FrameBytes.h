#pragma once
// Frames for tests, written as hex as on a wire trace; the check (CRC or LRC)
// is added here where asked, so a table stays readable.
#include "link/Crc16.h"
#include "link/FrameEvent.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace frames {
using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(const char* hex)
{
    Bytes out;
    for (const QString& b : QString::fromLatin1(hex).split(u' ', Qt::SkipEmptyParts))
        out.push_back(static_cast<std::uint8_t>(b.toUInt(nullptr, 16)));
    return out;
}

// Characters as they are on the line (an ASCII frame written out).
inline Bytes text(const char* characters)
{
    const QByteArray latin(characters);
    return Bytes(latin.begin(), latin.end());
}

// An RTU frame: the bytes and their CRC, low byte first.
inline Bytes rtu(const char* hex)
{
    Bytes out = bytes(hex);
    const std::uint16_t crc = CRC16(out.data(), out.size());
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}

// The same frame with its last byte spoiled.
inline Bytes spoiled(Bytes frame)
{
    frame.back() ^= 0x01;
    return frame;
}

// An ASCII frame: ':', the bytes and their LRC in hex, CR LF.
inline Bytes ascii(const char* hex, bool goodLrc = true)
{
    const Bytes body = bytes(hex);
    std::uint8_t sum = 0;
    for (const std::uint8_t b : body)
        sum = static_cast<std::uint8_t>(sum + b);
    const std::uint8_t lrc = static_cast<std::uint8_t>(-sum + (goodLrc ? 0 : 1));
    QString text = QStringLiteral(":");
    for (const std::uint8_t b : body)
        text += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    text += QStringLiteral("%1\r\n").arg(lrc, 2, 16, QLatin1Char('0')).toUpper();
    const QByteArray latin = text.toLatin1();
    return Bytes(latin.begin(), latin.end());
}

// A function 3 reply of 'count' words 0, 1, 2...
inline Bytes readReply(std::uint8_t unit, int count)
{
    QString hex = QStringLiteral("%1 03 %2").arg(unit, 2, 16, QLatin1Char('0')).arg(2 * count, 2, 16, QLatin1Char('0'));
    for (int i = 0; i < count; ++i)
        hex += QStringLiteral(" 00 %1").arg(i & 0xFF, 2, 16, QLatin1Char('0'));
    return rtu(hex.toLatin1().constData());
}

inline Bytes join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline TFrameEvent event(TFrameKind kind, Bytes b = {}, TFraming framing = TFraming::rtu, qint64 ms = 0)
{
    return TFrameEvent{ms, kind, framing, std::move(b)};
}
inline TFrameEvent sent(Bytes b, TFraming framing = TFraming::rtu) { return event(TFrameKind::sent, std::move(b), framing); }
inline TFrameEvent heard(Bytes b, TFraming framing = TFraming::rtu) { return event(TFrameKind::received, std::move(b), framing); }
inline TFrameEvent noReply() { return event(TFrameKind::noReply); }
} // namespace frames
