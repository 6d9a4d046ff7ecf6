#pragma once
#include "panel/ValueIndicator.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// What one decode asks the window to write to its display lines.
struct TDisplayLines {
    // Write 20 spaces to LCD1 and LCD2 before the lines below.
    bool blankFirst = false;
    // New texts of LCD1 and LCD2; no value leaves that line as it is.
    std::optional<QString> line1;
    std::optional<QString> line2;
    // LCD5 and LCD6, rewritten on every decode.
    QString maintenanceTitle;
    QString maintenanceLine;
};

// The link flags the display depends on.
struct TDisplayFlags {
    bool linkOpen = false;
    bool passwordAccepted = false;
    bool liveBlock = false;
};

// Decodes the live registers into the 22 pages of the panel's two-line
// display, and the next preventive maintenance into its own line. Plain
// logic: the window applies the result to its display widgets.
class TDisplayDecode {
public:
    using RegisterImage = std::array<std::uint16_t, 501>; // index = register - 32100
    using StatusCopy = std::array<std::uint16_t, 16>;      // element k = register 32500 + k

    static constexpr std::uint8_t firstPage = 1;
    static constexpr std::uint8_t lastPage = 22;
    static constexpr int lineWidth = 20;

    TDisplayDecode();

    // One redraw of 'page'. 'blank' asks for both lines to be blanked first;
    // it takes effect only when the page differs from the last one drawn.
    // Nothing is drawn before live values have arrived with the password
    // accepted, nor while the link is closed; the maintenance lines always are.
    TDisplayLines display(const RegisterImage& image, const StatusCopy& status, const TDisplayFlags& flags,
                          std::uint8_t operatingMode, std::uint8_t page, bool blank, QChar decimalSeparator);

    // Page stepping of the panel's arrow keys, wrapping between 1 and 22.
    static std::uint8_t nextPage(std::uint8_t page);
    static std::uint8_t previousPage(std::uint8_t page);

    std::uint8_t lastDrawnPage() const { return lastDrawn; }
    // The working copy of status register 32501..32509 taken by the last decode (0 otherwise).
    std::uint16_t workingStatus(std::uint16_t registerNumber) const;
    // The model code (32501) of the last decode: the parameter editor chooses its layout by it.
    std::uint16_t modelCode() const { return workingStatus(32501); }

    // The display's value formatters, one per kind of number.
    TValueIndicator Ab1;    // frequencies, battery voltage
    TValueIndicator ab0;    // oil pressure
    TValueIndicator ab2;    // kW and kVAr per phase
    TValueIndicator ab3;    // power factors
    TValueIndicator ab4;    // total kW, total kVAr when not negative
    TValueIndicator ab5;    // total kVAr when negative
    TValueIndicator ab6;    // active energy
    TValueIndicator ab7;    // consumption
    TValueIndicator ab8;    // accumulated starts
    TValueIndicator ab9;    // the serial number of the series line
    TValueIndicator ab_ano; // years of the day count
    TValueIndicator ab_mes; // months of the day count
    TValueIndicator ab_dia; // days of the day count

    // Texts shared with the tests and the window.
    static QString stateText(std::uint16_t stateCode, std::uint16_t coolingSeconds);
    static QString maintenanceLine(std::uint16_t hours, std::uint16_t field1, std::uint16_t field2, std::uint16_t field3);

private:
    void drawPage(const RegisterImage& image, std::uint8_t operatingMode, std::uint8_t page, TDisplayLines& lines);
    std::uint16_t status(std::uint16_t registerNumber) const { return workingStatus(registerNumber); }

    std::uint8_t lastDrawn = 0;
    // Registers 32501..32509; element 0 is 32501.
    std::array<std::uint16_t, 9> working{};
};
