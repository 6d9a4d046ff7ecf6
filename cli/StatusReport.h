#pragma once
// What "r47ctl status" prints: the controller's registers decoded by the same
// display and LED decode as the window's front panel, as text or as JSON.
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class TStatusReport {
public:
    // live: registers 32101..32150; status: 32501..32513.
    TStatusReport(const std::vector<std::uint16_t>& live, const std::vector<std::uint16_t>& status, int page);

    QJsonObject json() const;
    QString text() const;

    static QString modelName(std::uint16_t modelCode);
    static QString modeName(std::uint8_t modeCode);

private:
    std::vector<std::uint16_t> live;
    std::vector<std::uint16_t> status;
    int page;
    QString line1, line2, maintenanceTitle, maintenanceLine;
    std::vector<std::pair<QString, QString>> pages; // the display's lines of pages 1..22
    std::uint8_t modeCode = 0;
    std::uint16_t ledWord = 0;
};
