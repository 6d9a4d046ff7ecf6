#pragma once
// One line of the traffic monitor per frame: the time, the direction, the
// bytes in hex and what they mean in this controller's terms.
#include <QString>

#include <cstdint>
#include <vector>

class TFrameMeaning {
public:
    // An RTU frame (with its CRC) or an ASCII frame (':' to CR LF).
    static QString meaning(const std::vector<std::uint8_t>& frame, bool sent);
    static QString line(qint64 ms, bool sent, const std::vector<std::uint8_t>& frame);
    // A line of the same times about the poll rather than a frame: a missed reply, a silent unit.
    static QString note(qint64 ms, const QString& text);
    static QString hex(const std::vector<std::uint8_t>& bytes);
};
