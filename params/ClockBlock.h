#pragma once
// The controller's clock as the parameter page sets it: the PC's time as a
// 20-character text ("14:05:09    03/02/31", ':' and '/' always, since the
// send reads its fields at fixed places), and the seven words written at
// 20100: hour, minute, second, day, month, two-digit year and the day of the
// week. 20106 is also the maintenance register, so its clock word is the
// weekday (1 Sunday .. 7 Saturday) and never the mark's 200.
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class TClockBlock {
public:
    static QString text(const QDateTime& time);
    static std::uint16_t weekday(int day, int month, int year);
    // The seven words of a clock text; nothing when a field is not a number.
    static std::optional<std::array<std::uint16_t, 7>> words(const QString& text);
};
