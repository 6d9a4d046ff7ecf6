#pragma once
// What "r47ctl status" prints: the controller's registers decoded by the same
// display and LED decode as the window's front panel, as text or as JSON.
// The JSON is a published interface (schema in r47ctl(1)): fields are added
// within a schema number, never renamed, retyped or given another unit.
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class TStatusReport {
public:
    // The JSON's schema number: raised only when a field changes name, type or unit.
    static constexpr int schema = 1;

    // live: registers 32101..32150; status: 32501..32513; readAt: when the
    // live block was read; unitAddress: the unit that answered.
    TStatusReport(const std::vector<std::uint16_t>& live, const std::vector<std::uint16_t>& status, int page,
                  QDateTime readAt, int unitAddress);

    QJsonObject json() const;
    QString text() const;

    static QString modelName(std::uint16_t modelCode);
    static QString modeName(std::uint8_t modeCode);
    // "2026-03-14T09:26:53.589-03:00": local time with its offset from UTC, also at UTC itself.
    static QString isoTime(const QDateTime& time);

private:
    QJsonObject measurements() const;
    std::uint16_t liveWord(std::uint16_t registerNumber) const;

    std::vector<std::uint16_t> live;
    std::vector<std::uint16_t> status;
    int page;
    QDateTime readAt;
    int unitAddress;
    QString line1, line2, maintenanceTitle, maintenanceLine;
    std::vector<std::pair<QString, QString>> pages; // the display's lines of pages 1..22
    std::uint8_t modeCode = 0;
    std::uint16_t ledWord = 0;
};
