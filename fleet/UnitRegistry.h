#pragma once
// The registry of generator sets, R47Geradores.json beside R47Series.ini:
//   {"version": 1, "units": [{"name": "Hospital Norte", "link": "tcp://127.0.0.1:5905", "unit": 1}, ...]}
// Optional per unit: "notes", "keys" (true: the gateway may press its keys),
// "pollIntervalMs", and what the program learned: "model", "serial". Keys this
// version does not know are kept as they were when the file is written again.
//
// A file that cannot be read, is damaged or was written by a newer version is
// reported and left exactly as it is: the registry then refuses to save over
// it, so nothing the user had is lost. The file is written atomically. CSV
// import and export serve spreadsheets.
#include "fleet/FleetMember.h"
#include "fleet/RegistryUnit.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class TUnitRegistry {
public:
    static constexpr int version = 1;
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // R47Geradores.json in the folder of the settings file.
    static QString pathBeside(const QString& settingsFilePath);

    enum class TLoadStatus : std::uint8_t {
        loaded,     // read, or there is no file yet (an empty registry)
        unreadable, // the file could not be opened or read
        damaged,    // not the registry's JSON, or a unit in it is invalid
        newer,      // a version this program does not know
    };
    struct TLoad {
        TLoadStatus status = TLoadStatus::loaded;
        // Why, in English ("R47Geradores.json: line 3: ..."); empty when loaded.
        QString message;
        bool ok() const { return status == TLoadStatus::loaded; }
    };

    // Reads the file; on any failure the registry is empty and the file is
    // remembered as one not to be written over.
    TLoad load(const QString& path);
    // Writes the units atomically; false with the reason (in English, and in
    // the window's words) when it cannot, when a unit has a problem, or when
    // the file there could not be read at load (it is kept).
    bool save(const QString& path, QString* error, QString* localError = nullptr) const;
    const TLoad& lastLoad() const { return m_load; }

    const std::vector<TRegistryUnit>& units() const { return m_units; }
    // The units the user accepted (rows with problems are the caller's to refuse).
    void setUnits(std::vector<TRegistryUnit> units) { m_units = std::move(units); }

    // A unit as the fleet polls it; nothing when its link does not parse.
    static std::optional<TFleetMember> fleetMember(const TRegistryUnit& unit);
    // The units as the fleet polls them (a unit whose link does not parse is left out).
    static std::vector<TFleetMember> fleetMembers(const std::vector<TRegistryUnit>& units);

    // What is wrong with one row of a list of units.
    struct TProblem {
        enum class TKind : std::uint8_t {
            emptyName,
            duplicateName, // other: the first row with the name
            badUnit,       // address outside 1..247
            badLink,       // detail: why
            sameUnit,      // other: a row with the same line and address
            lineSettings,  // other: a row on the same serial port with other settings
        };
        int row = 0;
        TKind kind = TKind::emptyName;
        int other = -1;
        QString detail;
        // The window's words (Portuguese) and r47ctl's (English).
        QString text() const;
        QString englishText() const;
    };
    static std::vector<TProblem> check(const std::vector<TRegistryUnit>& units);

    // The JSON text of a list of units (the unknown keys kept from the last load).
    QByteArray toJson() const;
    // Reads the JSON text; false with the reason (and status) when it is not a registry.
    bool fromJson(const QByteArray& json, TLoad& load);

    // CSV, one row per unit under a header: name,link,unit,notes,keys,model,serial.
    // Text that a spreadsheet would run as a formula (=, +, -, @ first) is
    // written behind an apostrophe, which the import takes off again.
    static QByteArray toCsv(const std::vector<TRegistryUnit>& units);
    struct TCsvImport {
        std::vector<TRegistryUnit> units;
        // "line 4: unit \"x\" is not a number" (English); the row is left out.
        QStringList problems;
    };
    // Reads a header row naming the columns (any order, comma or semicolon
    // separated; name, link and unit are required) and the rows under it.
    static TCsvImport fromCsv(const QByteArray& csv);

private:
    std::vector<TRegistryUnit> m_units;
    QJsonObject m_topExtra;
    TLoad m_load;
    bool m_keepFile = false; // the file at load could not be read: never write over it
    QString m_loadedPath;
};
