/*
 * Builds a controller's status from the words read from its live and status blocks. The
 * constructor lays these words into a register image, decodes the LED word for the mode and
 * renders every display page. json() then adds the model, state, lamps, scaled measurements, the
 * controller clock, the pages and the raw registers, and text() formats a short summary from that
 * JSON. The constructor needs a page within the decoded range, and the live words must cover every
 * register the tables read, because at() throws otherwise.
 */
#include "cli/StatusReport.h"

#include "link/ControllerRegisters.h"
#include "panel/DisplayDecode.h"
#include "panel/LedDecode.h"
#include "panel/PanelLayout.h"

#include <QJsonArray>

#include <cstdlib>

namespace R = ControllerRegisters;

namespace {
// One number of the live block (or of the status block) as the panel shows
// it: the register, how its word is read and by what it is divided. Only
// words whose unit and scale the controller's register map gives are here.
struct TMeasurement {
    const char* name;
    std::uint16_t registerNumber;
    // A signed word is read as a 16-bit two's complement value, so 0xFFF6 with divisor 10 is -1.0.
    bool isSigned;
    // The raw word is divided by this number: 215 with divisor 10 reads 21.5.
    int divisor;
    const char* unit; // "1": a pure number
};

// Several names may share one register, as 32119 does, and each is decoded with its own divisor: a
// raw 450 gives 4.5 bar and 45.0 l/h.
constexpr TMeasurement measurementTable[] = {
    {"mainsVoltageRN", 32101, false, 1, "V"},
    {"mainsVoltageSN", 32102, false, 1, "V"},
    {"mainsVoltageTN", 32103, false, 1, "V"},
    {"generatorVoltageUN", 32104, false, 1, "V"},
    {"generatorVoltageVN", 32105, false, 1, "V"},
    {"generatorVoltageWN", 32106, false, 1, "V"},
    {"mainsVoltageRS", 32107, false, 1, "V"},
    {"mainsVoltageST", 32108, false, 1, "V"},
    {"mainsVoltageTR", 32109, false, 1, "V"},
    {"generatorVoltageUV", 32110, false, 1, "V"},
    {"generatorVoltageVW", 32111, false, 1, "V"},
    {"generatorVoltageWU", 32112, false, 1, "V"},
    {"loadCurrentL1", 32113, false, 1, "A"},
    {"loadCurrentL2", 32114, false, 1, "A"},
    {"loadCurrentL3", 32115, false, 1, "A"},
    {"generatorFrequency", 32116, false, 10, "Hz"},
    {"engineSpeed", 32117, false, 1, "rpm"},
    {"waterTemperature", 32118, false, 1, "°C"},
    // The panel reads one word for both (pages 16 and 18).
    {"oilPressure", 32119, false, 100, "bar"},
    {"fuelConsumption", 32119, false, 10, "l/h"},
    {"batteryVoltage", 32120, false, 10, "V"},
    {"starts", 32132, false, 1, "1"},
    {"activePowerL1", 32135, true, 10, "kW"},
    {"activePowerL2", 32136, true, 10, "kW"},
    {"activePowerL3", 32137, true, 10, "kW"},
    {"activeEnergy", 32139, false, 10, "kWh"},
    {"reactivePowerL1", 32140, true, 10, "kVAr"},
    {"reactivePowerL2", 32141, true, 10, "kVAr"},
    {"reactivePowerL3", 32142, true, 10, "kVAr"},
    {"powerFactorL1", 32143, true, 100, "1"},
    {"powerFactorL2", 32144, true, 100, "1"},
    {"powerFactorL3", 32145, true, 100, "1"},
    {"powerFactorTotal", 32146, true, 100, "1"},
    {"mainsFrequency", 32148, false, 10, "Hz"},
    {"activePowerTotal", 32149, true, 10, "kW"},
    {"reactivePowerTotal", 32150, true, 10, "kVAr"},
    {"hoursToMaintenance", R::hoursToMaintenance, false, 1, "h"},
};

// The English names of the ten lamps, by the panel's names.
constexpr std::pair<const char*, const char*> lampNames[] = {
    {"gac", "generatorSwitch"}, {"gok", "generator"}, {"mot", "engine"},   {"rac", "mainsSwitch"},
    {"rok", "mains"},           {"red", "alarm"},     {"yel", "warning"}, {"dsl", "inhibited"},
    {"man", "manual"},          {"auto", "automatic"},
};

constexpr std::uint16_t coolingOrHourMeterHigh = 32130;
constexpr std::uint16_t hourMeterLow = 32131;
constexpr std::uint16_t clockHour = 32128;    // high byte
constexpr std::uint16_t clockMinSec = 32129;  // low byte minutes, high byte seconds
constexpr std::uint16_t coolingDownState = 65; // 32130 then counts the cooling-down seconds

// Each measurement in the JSON is an object holding its value, its unit and the register numbers
// it came from.
QJsonObject measurement(double value, const char* unit, QJsonArray registers)
{
    QJsonObject o;
    o[QStringLiteral("value")] = value;
    o[QStringLiteral("unit")] = QString::fromUtf8(unit);
    o[QStringLiteral("registers")] = registers;
    return o;
}

// Pads with zeros to two digits, so 7 gives "07"; wider numbers keep all their digits.
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

TStatusReport::TStatusReport(const std::vector<std::uint16_t>& live, const std::vector<std::uint16_t>& status, int page,
                             QDateTime readAt, int unitAddress)
    : live(live), status(status), page(page), readAt(std::move(readAt)), unitAddress(unitAddress)
{
    TDisplayDecode::RegisterImage image{};
    TDisplayDecode::StatusCopy copy{};
    // Each live word goes into the image at its offset from the image's first register; at()
    // throws if the block runs past the image.
    for (std::size_t i = 0; i < live.size(); ++i)
        image.at(R::liveFirst - R::imageFirst + i) = live[i];
    // Status words also fill the copy one place ahead: word i goes to copy[i + 1]. copy[0] stays
    // zero, and status words beyond the copy's end are left out of the copy only.
    for (std::size_t i = 0; i < status.size(); ++i) {
        image.at(R::statusFirst - R::imageFirst + i) = status[i];
        if (i + 1 < copy.size())
            copy[i + 1] = status[i];
    }
    ledWord = image.at(R::ledWord - R::imageFirst);
    // The mode is decoded here once, for the pages below; json() decodes the same word again for
    // the lamps.
    modeCode = TLedDecode::decode(ledWord, 0).modeCode;
    // Every page of the display: together they are the controller's measurements in words.
    TDisplayDecode decode;
    // Each page's decode overwrites the maintenance title and line, so the values from the last
    // page are the ones kept.
    for (std::uint8_t p = TDisplayDecode::firstPage; p <= TDisplayDecode::lastPage; ++p) {
        const TDisplayLines lines = decode.display(image, copy, TDisplayFlags{true, true, true}, modeCode, p, true, u'.');
        pages.push_back({lines.line1.value_or(QString()), lines.line2.value_or(QString())});
        maintenanceTitle = lines.maintenanceTitle;
        maintenanceLine = lines.maintenanceLine;
    }
    // Pages count from 1. A page of 0, or one past the last decoded page, makes at() throw.
    line1 = pages.at(static_cast<std::size_t>(page - 1)).first;
    line2 = pages.at(static_cast<std::size_t>(page - 1)).second;
}

QString TStatusReport::modelName(std::uint16_t modelCode)
{
    switch (modelCode) {
    case 2: return QStringLiteral("R47 Pmo");
    case 4: return QStringLiteral("R47 Solvane");
    // A code without a name shows as, for example, "model 7" for code 7.
    default: return QStringLiteral("model %1").arg(modelCode);
    }
}

QString TStatusReport::modeName(std::uint8_t code)
{
    switch (code) {
    case 3: return QStringLiteral("automatic");
    case 2: return QStringLiteral("manual");
    case 1: return QStringLiteral("inhibited");
    default: return QStringLiteral("unknown");
    }
}

// The offset is written as ±HH:MM after the local time. The sign is taken before abs(), so an
// offset of -16200 s gives 270 minutes and "-04:30", and +3600 s gives "+01:00".
QString TStatusReport::isoTime(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
           twoDigits(minutes / 60) + u':' + twoDigits(minutes % 60);
}

// Register numbers at or past the first status register are read from the status words, all others
// from the live words. at() throws when the number lies outside the words held.
std::uint16_t TStatusReport::liveWord(std::uint16_t registerNumber) const
{
    if (registerNumber >= R::statusFirst)
        return status.at(registerNumber - R::statusFirst);
    return live.at(registerNumber - R::liveFirst);
}

QJsonObject TStatusReport::measurements() const
{
    QJsonObject m;
    for (const TMeasurement& row : measurementTable) {
        const std::uint16_t word = liveWord(row.registerNumber);
        // The word is widened to int here, so dividing by the divisor cannot overflow.
        const int raw = row.isSigned ? static_cast<std::int16_t>(word) : word;
        m[QString::fromLatin1(row.name)] = measurement(static_cast<double>(raw) / row.divisor, row.unit, {row.registerNumber});
    }
    // 32130 is the cooling-down time while the engine cools down, else the
    // hour meter's high word: only the meaning of the moment is given.
    const std::uint16_t high = liveWord(coolingOrHourMeterHigh);
    if (liveWord(R::stateCode) == coolingDownState) {
        m[QStringLiteral("coolingDownRemaining")] = measurement(high, "s", {coolingOrHourMeterHigh});
    } else {
        // As the panel counts it: a signed 32-bit number of seconds.
        const auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(high) << 16 | liveWord(hourMeterLow));
        m[QStringLiteral("hourMeter")] = measurement(seconds / 3600.0, "h", {coolingOrHourMeterHigh, hourMeterLow});
    }
    return m;
}

QJsonObject TStatusReport::json() const
{
    QJsonObject o;
    o[QStringLiteral("schema")] = schema;
    o[QStringLiteral("time")] = isoTime(readAt);
    o[QStringLiteral("unitAddress")] = unitAddress;
    // The model code is the first status word, or 0 when no status words were read. The state
    // code, by contrast, must lie among the live words.
    const std::uint16_t model = status.empty() ? 0 : status[0];
    const std::uint16_t state = live.at(R::stateCode - R::liveFirst);
    o[QStringLiteral("model")] = model;
    o[QStringLiteral("modelName")] = modelName(model);
    o[QStringLiteral("state")] = state;
    o[QStringLiteral("stateText")] = TDisplayDecode::stateText(state, liveWord(coolingOrHourMeterHigh)).trimmed();
    o[QStringLiteral("mode")] = modeName(modeCode);
    const TLedStates leds = TLedDecode::decode(ledWord, 0).leds;
    QJsonObject lamps;
    // The leds object is keyed by the panel's lamp names, in the order of TPanelLayout::leds().
    for (int i = 0; i < ledCount; ++i) {
        const TLampState& lamp = leds.lamps[static_cast<std::size_t>(i)];
        lamps[QString::fromLatin1(TPanelLayout::leds()[static_cast<std::size_t>(i)].name)] =
            // The alarm and warning lamps always carry the flashing mark (they flash
            // whenever lit): a lamp that is not lit is off.
            !lamp.lit ? QStringLiteral("off") : lamp.flashing ? QStringLiteral("flashing") : QStringLiteral("on");
    }
    o[QStringLiteral("leds")] = lamps;
    QJsonObject named;
    // The lamps object repeats the same states under their English names, looking each one up by
    // its panel name in leds.
    for (const auto& [id, name] : lampNames)
        named[QString::fromLatin1(name)] = lamps.value(QString::fromLatin1(id));
    o[QStringLiteral("lamps")] = named;
    o[QStringLiteral("measurements")] = measurements();
    const std::uint16_t clock = liveWord(clockHour);
    const std::uint16_t minSec = liveWord(clockMinSec);
    o[QStringLiteral("controllerClock")] =
        twoDigits(clock >> 8) + u':' + twoDigits(minSec & 0xFF) + u':' + twoDigits(minSec >> 8);
    QJsonObject display;
    display[QStringLiteral("page")] = page;
    display[QStringLiteral("line1")] = line1;
    display[QStringLiteral("line2")] = line2;
    o[QStringLiteral("display")] = display;
    QJsonArray all;
    for (const auto& [first, second] : pages)
        all.append(QJsonArray{first, second});
    o[QStringLiteral("pages")] = all;
    // simplified() removes the joining space when the title or the line is empty, and collapses
    // runs of spaces inside.
    o[QStringLiteral("maintenance")] = (maintenanceTitle + u' ' + maintenanceLine).simplified();
    QJsonObject registers;
    // Raw words are keyed by their register number written in decimal.
    for (std::size_t i = 0; i < live.size(); ++i)
        registers[QString::number(R::liveFirst + i)] = live[i];
    for (std::size_t i = 0; i < status.size(); ++i)
        registers[QString::number(R::statusFirst + i)] = status[i];
    o[QStringLiteral("registers")] = registers;
    return o;
}

QString TStatusReport::text() const
{
    // The summary is built from json(), so the text and the JSON always give the same names and
    // codes.
    const QJsonObject o = json();
    QString out;
    out += QStringLiteral("model        %1 (code %2)\n").arg(o[u"modelName"].toString()).arg(o[u"model"].toInt());
    out += QStringLiteral("state        %1 (code %2)\n").arg(o[u"stateText"].toString()).arg(o[u"state"].toInt());
    out += QStringLiteral("mode         %1\n").arg(o[u"mode"].toString());
    QStringList lamps;
    const QJsonObject leds = o[u"leds"].toObject();
    for (const TLedSpec& spec : TPanelLayout::leds())
        lamps << QStringLiteral("%1=%2").arg(QString::fromLatin1(spec.name), leds[QString::fromLatin1(spec.name)].toString());
    out += QStringLiteral("leds         %1\n").arg(lamps.join(u' '));
    out += QStringLiteral("maintenance  %1\n").arg(o[u"maintenance"].toString());
    // Bars mark where each display line begins and ends, so leading and trailing spaces stay
    // visible.
    out += QStringLiteral("display      |%1|\n             |%2|\n").arg(line1, line2);
    return out;
}
