/*
 * Loads, checks and saves the registry of units as a JSON file beside the settings file, and turns
 * units into CSV text, back from it, and into fleet members. load reads the bytes, fromJson parses
 * them and validates each unit with readUnit and then the whole list with check, and save runs
 * check again before writing toJson's output. Keys it does not know, at the top and in each unit,
 * are kept and written back. A file that exists but could not be read or understood sets
 * m_keepFile, and save then refuses to write over that same path.
 */
#include "fleet/UnitRegistry.h"

#include "fleet/CsvText.h"
#include "fleet/LinkAddress.h"
#include "files/AtomicFile.h"
#include "files/InputFile.h"

#include <QFileInfo>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

namespace {
const QString fileName = QStringLiteral("R47Geradores.json");
// Keys readUnit reads itself; any other key of a unit object lands in unit.extra and is written
// back by writeUnit.
const QStringList knownUnitKeys = {QStringLiteral("name"),  QStringLiteral("link"),
                                   QStringLiteral("unit"),  QStringLiteral("notes"),
                                   QStringLiteral("keys"),  QStringLiteral("pollIntervalMs"),
                                   QStringLiteral("model"), QStringLiteral("serial")};
// Allowed range of pollIntervalMs in the file: 200 ms up to one day, 24 * 3600 * 1000 = 86,400,000
// ms.
constexpr int minPollMs = 200;
constexpr int maxPollMs = 24 * 3600 * 1000;

// A whole number in [low, high] held by a JSON value, or nothing.
std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 low, qint64 high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // JSON numbers arrive as doubles: 12.5 fails the round trip through qint64, and 300 fails the
    // range 1..247. Because of the short-circuit, the cast in the last test runs only on a value
    // already inside [low, high].
    if (d < static_cast<double>(low) || d > static_cast<double>(high) || d != static_cast<double>(static_cast<qint64>(d)))
        return std::nullopt;
    return static_cast<qint64>(d);
}

int lineOf(const QByteArray& text, int offset)
{
    return static_cast<int>(text.left(offset).count('\n')) + 1;
}

// Reads one unit; false with the reason.
bool readUnit(const QJsonObject& object, TRegistryUnit& unit, QString& why)
{
    // The three required keys are checked in order (name, link, unit), and the first failure ends
    // the unit with its reason.
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue link = object.value(QStringLiteral("link"));
    if (!name.isString()) {
        why = QStringLiteral("\"name\" is missing or not text");
        return false;
    }
    unit.name = name.toString();
    if (!link.isString()) {
        why = QStringLiteral("\"link\" is missing or not text");
        return false;
    }
    unit.link = link.toString();
    // 0, 248 and 1.5 are all refused here, as is a string such as "5".
    const auto address = wholeNumber(object.value(QStringLiteral("unit")), 1, 247);
    if (!address) {
        why = QStringLiteral("\"unit\" must be an address from 1 to 247");
        return false;
    }
    unit.unit = static_cast<std::uint8_t>(*address);
    // The optional keys are read only when present: an absent key leaves TRegistryUnit's default,
    // but a present key of the wrong type fails the whole unit.
    if (object.contains(QStringLiteral("notes"))) {
        if (!object.value(QStringLiteral("notes")).isString()) {
            why = QStringLiteral("\"notes\" is not text");
            return false;
        }
        unit.notes = object.value(QStringLiteral("notes")).toString();
    }
    if (object.contains(QStringLiteral("keys"))) {
        if (!object.value(QStringLiteral("keys")).isBool()) {
            why = QStringLiteral("\"keys\" is not true or false");
            return false;
        }
        unit.keys = object.value(QStringLiteral("keys")).toBool();
    }
    if (object.contains(QStringLiteral("pollIntervalMs"))) {
        const auto ms = wholeNumber(object.value(QStringLiteral("pollIntervalMs")), minPollMs, maxPollMs);
        if (!ms) {
            why = QStringLiteral("\"pollIntervalMs\" must be from %1 to %2").arg(minPollMs).arg(maxPollMs);
            return false;
        }
        unit.pollIntervalMs = static_cast<int>(*ms);
    }
    if (object.contains(QStringLiteral("model"))) {
        const auto model = wholeNumber(object.value(QStringLiteral("model")), 0, 65535);
        if (!model) {
            why = QStringLiteral("\"model\" is not a model code");
            return false;
        }
        unit.modelCode = static_cast<std::uint16_t>(*model);
    }
    if (object.contains(QStringLiteral("serial"))) {
        if (!object.value(QStringLiteral("serial")).isString()) {
            why = QStringLiteral("\"serial\" is not text");
            return false;
        }
        unit.serialNumber = object.value(QStringLiteral("serial")).toString();
    }
    // Every key outside knownUnitKeys, whatever its value, is carried in extra so a save does not
    // drop it.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!knownUnitKeys.contains(it.key()))
            unit.extra.insert(it.key(), it.value());
    return true;
}

// Starts from extra so unknown keys round-trip, then inserts the known ones on top of it. Optional
// fields are left out when they are empty, false, zero (model) or zero or less (poll interval).
QJsonObject writeUnit(const TRegistryUnit& unit)
{
    QJsonObject object = unit.extra;
    object.insert(QStringLiteral("name"), unit.name);
    object.insert(QStringLiteral("link"), unit.link);
    object.insert(QStringLiteral("unit"), unit.unit);
    if (!unit.notes.isEmpty())
        object.insert(QStringLiteral("notes"), unit.notes);
    if (unit.keys)
        object.insert(QStringLiteral("keys"), true);
    if (unit.pollIntervalMs > 0)
        object.insert(QStringLiteral("pollIntervalMs"), unit.pollIntervalMs);
    if (unit.modelCode != 0)
        object.insert(QStringLiteral("model"), unit.modelCode);
    if (!unit.serialNumber.isEmpty())
        object.insert(QStringLiteral("serial"), unit.serialNumber);
    return object;
}

// ------------------------------------------------------------------ CSV

const QStringList csvColumns = {QStringLiteral("name"),  QStringLiteral("link"),  QStringLiteral("unit"),
                                QStringLiteral("notes"), QStringLiteral("keys"),  QStringLiteral("model"),
                                QStringLiteral("serial")};

// Splits CSV text into records of fields (quotes may hold separators and line
// ends); each record keeps the line it starts on.
struct TCsvRecord {
    // The line, counted from 1, on which the record starts, for import messages. A quoted field
    // with line ends can make the record span several lines.
    int line = 0;
    QStringList fields;
};

// A quote opens quoting only at the start of a field (elsewhere it is a plain character), and a
// doubled quote inside quotes stands for one quote. Outside quotes a carriage return is skipped,
// so CRLF and LF both end a record. Example: a,"b,""c""" followed by CRLF gives the two fields a
// and b,"c.
std::vector<TCsvRecord> splitCsv(const QString& text, QChar separator)
{
    std::vector<TCsvRecord> records;
    TCsvRecord record;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    int line = 1;
    record.line = 1;
    auto endField = [&] {
        record.fields.append(field);
        field.clear();
        fieldStarted = false;
    };
    // A record that is a single empty field (a blank line) is dropped. Because the newline was
    // already counted, the next record starts with the right line number.
    auto endRecord = [&] {
        endField();
        if (!(record.fields.size() == 1 && record.fields.front().isEmpty()))
            records.push_back(record);
        record = TCsvRecord{};
        record.line = line;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A line end inside quotes stays in the field but still counts, so later records
                // keep their true line numbers.
                if (c == u'\n')
                    ++line;
                field.append(c);
            }
        } else if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == separator) {
            endField();
        } else if (c == u'\r') {
            continue;
        } else if (c == u'\n') {
            ++line;
            endRecord();
        } else {
            field.append(c);
            fieldStarted = true;
        }
    }
    // Ends a last record that has no line end after it; text ending in a line end adds no empty
    // record here.
    if (fieldStarted || !field.isEmpty() || !record.fields.isEmpty())
        endRecord();
    return records;
}
} // namespace

// The registry always sits in the settings file's directory: a settings file in directory D gives
// D/R47Geradores.json.
QString TUnitRegistry::pathBeside(const QString& settingsFilePath)
{
    return QFileInfo(settingsFilePath).dir().filePath(fileName);
}

TUnitRegistry::TLoad TUnitRegistry::load(const QString& path)
{
    // All state is reset first, so a failed load never leaves units or extras from an earlier
    // file.
    m_units.clear();
    m_topExtra = {};
    m_keepFile = false;
    m_loadedPath = path;
    m_load = {};
    const QString name = QFileInfo(path).fileName();
    TInputFile file(path);
    if (!file.open()) {
        // Only a missing file (ENOENT) counts as an empty registry that save may create. Any other
        // open failure marks the file unreadable and keeps it from being overwritten.
        if (file.failure().what == TInputFile::TFailure::TWhat::system && file.failure().errnum == ENOENT)
            return m_load; // no registry yet: an empty one
        m_keepFile = true;
        m_load = {TLoadStatus::unreadable, QStringLiteral("%1: %2").arg(name, file.failure().englishReason())};
        return m_load;
    }
    const auto bytes = file.readAll(maxFileBytes);
    if (!bytes) {
        m_keepFile = true;
        m_load = {TLoadStatus::unreadable, QStringLiteral("%1: %2").arg(name, file.failure().englishReason())};
        return m_load;
    }
    TLoad result;
    // fromJson has already set the status (damaged or newer), and its message gets the file name
    // in front; m_units stays empty after a failure.
    if (!fromJson(*bytes, result)) {
        m_keepFile = true;
        result.message = QStringLiteral("%1: %2").arg(name, result.message);
    }
    m_load = result;
    return m_load;
}

// Validates in a fixed order and stops at the first problem: JSON syntax, a top-level object, the
// version, the "units" list, each unit, and then check over all of them. m_units and m_topExtra
// are filled only once everything has passed.
bool TUnitRegistry::fromJson(const QByteArray& json, TLoad& load)
{
    m_units.clear();
    m_topExtra = {};
    load = {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The parser's byte offset is turned into a line number through lineOf.
        load = {TLoadStatus::damaged, QStringLiteral("line %1: %2").arg(lineOf(json, parseError.offset)).arg(parseError.errorString())};
        return false;
    }
    if (!document.isObject()) {
        load = {TLoadStatus::damaged, QStringLiteral("not a registry (no JSON object)")};
        return false;
    }
    const QJsonObject top = document.object();
    const auto fileVersion = wholeNumber(top.value(QStringLiteral("version")), 1, 1000000);
    if (!fileVersion) {
        load = {TLoadStatus::damaged, QStringLiteral("\"version\" is missing or not a number")};
        return false;
    }
    // A file with a higher version is refused with its own status rather than read in part; an
    // equal or lower version is read.
    if (*fileVersion > version) {
        load = {TLoadStatus::newer, QStringLiteral("written by a newer version (file version %1, this program reads %2)")
                                        .arg(*fileVersion)
                                        .arg(version)};
        return false;
    }
    if (!top.value(QStringLiteral("units")).isArray()) {
        load = {TLoadStatus::damaged, QStringLiteral("\"units\" is missing or not a list")};
        return false;
    }
    std::vector<TRegistryUnit> units;
    const QJsonArray array = top.value(QStringLiteral("units")).toArray();
    // Units are numbered from 1 in messages: array index 0 is reported as unit 1.
    for (qsizetype i = 0; i < array.size(); ++i) {
        TRegistryUnit unit;
        QString why;
        if (!array.at(i).isObject()) {
            load = {TLoadStatus::damaged, QStringLiteral("unit %1: not a JSON object").arg(i + 1)};
            return false;
        }
        if (!readUnit(array.at(i).toObject(), unit, why)) {
            load = {TLoadStatus::damaged, QStringLiteral("unit %1: %2").arg(i + 1).arg(why)};
            return false;
        }
        units.push_back(std::move(unit));
    }
    // check may find several problems; only the first goes into the load message.
    const auto problems = check(units);
    if (!problems.empty()) {
        load = {TLoadStatus::damaged, problems.front().englishText()};
        return false;
    }
    // Top-level keys other than version and units are kept for toJson.
    for (auto it = top.begin(); it != top.end(); ++it)
        if (it.key() != u"version" && it.key() != u"units")
            m_topExtra.insert(it.key(), it.value());
    m_units = std::move(units);
    return true;
}

// Always writes this program's version, so a file with a lower version number is raised to it on
// the next save. version and units overwrite any kept key of the same name, and units keep
// m_units' order.
QByteArray TUnitRegistry::toJson() const
{
    QJsonObject top = m_topExtra;
    top.insert(QStringLiteral("version"), version);
    QJsonArray array;
    for (const TRegistryUnit& unit : m_units)
        array.append(writeUnit(unit));
    top.insert(QStringLiteral("units"), array);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool TUnitRegistry::save(const QString& path, QString* error, QString* localError) const
{
    const QString name = QFileInfo(path).fileName();
    // Paths are compared as absolute paths, so the file that failed to load is caught under any
    // spelling of its path. Saving to another path is still allowed.
    if (m_keepFile && QFileInfo(path).absoluteFilePath() == QFileInfo(m_loadedPath).absoluteFilePath()) {
        if (error)
            *error = QStringLiteral("%1 could not be read (%2); it is kept as it is and not written over")
                         .arg(name, m_load.message);
        if (localError)
            *localError = QStringLiteral("%1 não pôde ser lido; o arquivo foi mantido como está e não foi sobrescrito.")
                              .arg(name);
        return false;
    }
    // Units that break check are never written, even when they were edited after a good load.
    const auto problems = check(m_units);
    if (!problems.empty()) {
        if (error)
            *error = QStringLiteral("%1 not written: %2").arg(name, problems.front().englishText());
        // The local message numbers the row from 1, as the list on screen does.
        if (localError)
            *localError = QStringLiteral("%1 não foi gravado: linha %2: %3")
                              .arg(name)
                              .arg(problems.front().row + 1)
                              .arg(problems.front().text());
        return false;
    }
    // When the file save fails, its failed step and the system's errno text go into the English
    // message, and its own reason into the local one.
    const TAtomicFile::TError result = TAtomicFile::save(path, toJson());
    if (result.failed()) {
        if (error)
            *error = QStringLiteral("%1 not written: %2 failed (%3)")
                         .arg(name, QLatin1String(TAtomicFile::stepName(result.step)),
                              QString::fromLocal8Bit(std::strerror(result.errnum)));
        if (localError)
            *localError = QStringLiteral("%1 não foi gravado: %2").arg(name, result.reason());
        return false;
    }
    return true;
}

// Walks the units once and remembers the first row for each name, each line and each
// line-and-address pair. A clash is reported on the later row, together with the earlier one in
// `other`.
std::vector<TUnitRegistry::TProblem> TUnitRegistry::check(const std::vector<TRegistryUnit>& units)
{
    std::vector<TProblem> problems;
    std::map<QString, int> names;
    std::map<std::pair<QString, int>, int> addresses;
    std::map<QString, std::pair<int, TLinkDescription>> lines;
    for (int row = 0; row < static_cast<int>(units.size()); ++row) {
        const TRegistryUnit& unit = units[static_cast<std::size_t>(row)];
        const QString name = unit.name.trimmed();
        if (name.isEmpty()) {
            problems.push_back({row, TProblem::TKind::emptyName, -1, {}});
        } else {
            // Names are compared trimmed and case-folded, so "Pump" and " pump " clash.
            const auto [it, fresh] = names.emplace(name.toCaseFolded(), row);
            if (!fresh)
                problems.push_back({row, TProblem::TKind::duplicateName, it->second, {}});
        }
        // unit is a uint8_t, so only 0 and 248..255 fail here.
        if (unit.unit < 1 || unit.unit > 247)
            problems.push_back({row, TProblem::TKind::badUnit, -1, {}});
        QString why;
        const auto link = TLinkAddress::parse(unit.link, &why);
        if (!link) {
            problems.push_back({row, TProblem::TKind::badLink, -1, why});
            // Without a parsed link there is no line key, so the line and address checks are
            // skipped for this row.
            continue;
        }
        const QString key = TLinkAddress::lineKey(*link);
        // The first unit on a line sets that line's settings; a later unit with the same key whose
        // settings differ (sameSettings false) is reported against that first row.
        const auto [line, freshLine] = lines.emplace(key, std::make_pair(row, *link));
        if (!freshLine && !TLinkAddress::sameSettings(line->second.second, *link))
            problems.push_back({row, TProblem::TKind::lineSettings, line->second.first, {}});
        // An address must be unique only within its line: unit 1 on two different lines is fine,
        // but twice on one line is sameUnit.
        const auto [same, freshUnit] = addresses.emplace(std::make_pair(key, static_cast<int>(unit.unit)), row);
        if (!freshUnit)
            problems.push_back({row, TProblem::TKind::sameUnit, same->second, {}});
    }
    return problems;
}

QString TUnitRegistry::TProblem::text() const
{
    switch (kind) {
    case TKind::emptyName:
        return QStringLiteral("Nome vazio");
    case TKind::duplicateName:
        return QStringLiteral("Nome repetido (linha %1)").arg(other + 1);
    case TKind::badUnit:
        return QStringLiteral("Endereço fora de 1..247");
    case TKind::badLink:
        return QStringLiteral("Conexão inválida: %1").arg(detail);
    case TKind::sameUnit:
        return QStringLiteral("Mesmo gerador da linha %1").arg(other + 1);
    case TKind::lineSettings:
        return QStringLiteral("Mesma porta da linha %1 com outra configuração").arg(other + 1);
    }
    return {};
}

// The same problems in English, with a 1-based "unit N: " in front, for logs and load or save
// messages.
QString TUnitRegistry::TProblem::englishText() const
{
    const QString where = QStringLiteral("unit %1: ").arg(row + 1);
    switch (kind) {
    case TKind::emptyName:
        return where + QStringLiteral("the name is empty");
    case TKind::duplicateName:
        return where + QStringLiteral("the name is already used by unit %1").arg(other + 1);
    case TKind::badUnit:
        return where + QStringLiteral("the address is outside 1..247");
    case TKind::badLink:
        return where + QStringLiteral("bad link: %1").arg(detail);
    case TKind::sameUnit:
        return where + QStringLiteral("the same line and address as unit %1").arg(other + 1);
    case TKind::lineSettings:
        return where + QStringLiteral("the same serial port as unit %1 with other line settings").arg(other + 1);
    }
    return {};
}

// Writes the csvColumns header, then one row per unit with CRLF line ends, as UTF-8 without a byte
// order mark. Text fields go through TCsvText::field; a model code of 0 is an empty cell.
// pollIntervalMs and the extra keys are not exported.
QByteArray TUnitRegistry::toCsv(const std::vector<TRegistryUnit>& units)
{
    QString text = csvColumns.join(u',') + QStringLiteral("\r\n");
    for (const TRegistryUnit& unit : units) {
        const QStringList fields = {TCsvText::field(unit.name),
                                    TCsvText::field(unit.link),
                                    QString::number(unit.unit),
                                    TCsvText::field(unit.notes),
                                    unit.keys ? QStringLiteral("true") : QStringLiteral("false"),
                                    unit.modelCode ? QString::number(unit.modelCode) : QString(),
                                    TCsvText::field(unit.serialNumber)};
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

TUnitRegistry::TCsvImport TUnitRegistry::fromCsv(const QByteArray& csv)
{
    TCsvImport result;
    QString text = QString::fromUtf8(csv);
    // A leading byte order mark would otherwise stick to the first header name, and the name
    // column would not be found.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const qsizetype firstLineEnd = text.indexOf(u'\n');
    const QString header = firstLineEnd < 0 ? text : text.left(firstLineEnd);
    // The separator is guessed from the header line alone: "name;link;unit" has two semicolons and
    // no commas, so ';' is used. A tie picks ','.
    const QChar separator = header.count(u';') > header.count(u',') ? u';' : u',';
    const std::vector<TCsvRecord> records = splitCsv(text, separator);
    if (records.empty()) {
        result.problems.append(QStringLiteral("the file is empty"));
        return result;
    }
    std::map<QString, int> column;
    // Columns are matched by their trimmed, lower-case header name in any order; when a name
    // repeats, emplace keeps its first column.
    for (int i = 0; i < records.front().fields.size(); ++i)
        column.emplace(records.front().fields.at(i).trimmed().toLower(), i);
    // A missing name, link or unit column stops the whole import; the other columns are optional.
    for (const char* required : {"name", "link", "unit"})
        if (!column.count(QLatin1String(required))) {
            result.problems.append(QStringLiteral("line 1: no \"%1\" column in the header").arg(QLatin1String(required)));
            return result;
        }
    // A column the header lacks, or a record too short to reach it, reads as an empty field; what
    // is found goes through TCsvText::unguard.
    auto field = [&](const TCsvRecord& record, const char* name) -> QString {
        const auto it = column.find(QLatin1String(name));
        if (it == column.end() || it->second >= record.fields.size())
            return {};
        return TCsvText::unguard(record.fields.at(it->second));
    };
    // Each bad row is reported with the line it starts on and skipped, while the good rows are
    // still imported. Names and addresses are not checked against each other here; fromCsv does
    // not run check.
    for (std::size_t i = 1; i < records.size(); ++i) {
        const TCsvRecord& record = records[i];
        TRegistryUnit unit;
        unit.name = field(record, "name").trimmed();
        unit.link = field(record, "link").trimmed();
        bool ok = false;
        const uint address = field(record, "unit").trimmed().toUInt(&ok);
        // An empty cell, "0", "300" and "x" all fail the address test.
        if (!ok || address < 1 || address > 247) {
            result.problems.append(QStringLiteral("line %1: unit \"%2\" is not an address from 1 to 247")
                                       .arg(record.line)
                                       .arg(field(record, "unit")));
            continue;
        }
        unit.unit = static_cast<std::uint8_t>(address);
        unit.notes = field(record, "notes");
        const QString keys = field(record, "keys").trimmed().toLower();
        // keys accepts true, false, 1 or 0 in any case, and an empty cell means false.
        if (!keys.isEmpty() && keys != u"true" && keys != u"false" && keys != u"1" && keys != u"0") {
            result.problems.append(QStringLiteral("line %1: keys \"%2\" is not true or false").arg(record.line).arg(keys));
            continue;
        }
        unit.keys = keys == u"true" || keys == u"1";
        const QString model = field(record, "model").trimmed();
        if (!model.isEmpty()) {
            const uint code = model.toUInt(&ok);
            // An empty model cell leaves the default; "70000" or "abc" rejects the row.
            if (!ok || code > 65535) {
                result.problems.append(QStringLiteral("line %1: model \"%2\" is not a model code").arg(record.line).arg(model));
                continue;
            }
            unit.modelCode = static_cast<std::uint16_t>(code);
        }
        unit.serialNumber = field(record, "serial").trimmed();
        QString why;
        // The link is parsed only to validate it; the unit keeps the trimmed text.
        if (!TLinkAddress::parse(unit.link, &why)) {
            result.problems.append(QStringLiteral("line %1: %2").arg(record.line).arg(why));
            continue;
        }
        result.units.push_back(std::move(unit));
    }
    return result;
}

// A link that does not parse gives no member. Otherwise the registry's address replaces the unit
// in the parsed link, so it wins over any unit the link text carries.
std::optional<TFleetMember> TUnitRegistry::fleetMember(const TRegistryUnit& unit)
{
    const auto link = TLinkAddress::parse(unit.link);
    if (!link)
        return std::nullopt;
    TFleetMember member;
    member.name = unit.name;
    member.link = *link;
    member.link.unit = unit.unit;
    member.unit = unit.unit;
    member.pollIntervalMs = unit.pollIntervalMs;
    return member;
}

// Units whose link does not parse are left out without a message, so the result can be shorter
// than `units`, and its indexes need not match theirs.
std::vector<TFleetMember> TUnitRegistry::fleetMembers(const std::vector<TRegistryUnit>& units)
{
    std::vector<TFleetMember> members;
    for (const TRegistryUnit& unit : units)
        if (auto member = fleetMember(unit))
            members.push_back(std::move(*member));
    return members;
}
