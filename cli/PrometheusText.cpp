/*
 * Turns a list of gateway units into Prometheus text. For each unit it emits r47_up, the last
 * reply time and the request counters. Only for a unit that is up and has its blocks read does it
 * also emit the measurements, state code and lamps, taken from the status report's JSON and scaled
 * by fromMeasurements. Samples are gathered by family name and then written in the order of
 * families, each family preceded once by its HELP and TYPE lines. A family without samples is left
 * out.
 */
#include "cli/PrometheusText.h"

#include "cli/StatusReport.h"

#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <map>

namespace {
// Selects the word written on a family's TYPE line.
enum class TType { gauge, counter };

// A family fed from one measurement of the status JSON: its name there, the
// factor to the base unit, and the label that tells the phases apart.
struct TFromMeasurement {
    const char* family;
    const char* measurement;
    // Multiplies the JSON value into the family's base unit: 1.5 kW with factor 1000 becomes 1500
    // W.
    double factor;
    const char* labelName;  // "" without
    // Read only when labelName is not empty.
    const char* labelValue;
};

// One family as written in the output: its name, the kind for its TYPE line and the text for its
// HELP line.
struct TFamily {
    const char* name;
    TType type;
    const char* help;
};

// The order here is the order of the output. A sample whose family name is absent from this table
// is gathered but never written.
constexpr TFamily families[] = {
    {"r47_up", TType::gauge, "1 while the unit answers its polls, 0 while it is silent."},
    {"r47_mains_voltage_volts", TType::gauge, "Mains voltage, phase to neutral or phase to phase."},
    {"r47_generator_voltage_volts", TType::gauge, "Generator voltage, phase to neutral or phase to phase."},
    {"r47_load_current_amperes", TType::gauge, "Load current per phase."},
    {"r47_generator_frequency_hertz", TType::gauge, "Generator frequency."},
    {"r47_mains_frequency_hertz", TType::gauge, "Mains frequency."},
    {"r47_active_power_watts", TType::gauge, "Active power per phase."},
    {"r47_three_phase_active_power_watts", TType::gauge, "Active power of the three phases, as the controller sums it."},
    {"r47_reactive_power_volt_amperes_reactive", TType::gauge, "Reactive power per phase."},
    {"r47_power_factor", TType::gauge, "Power factor per phase, or of the three phases (phase=\"total\")."},
    {"r47_engine_speed_revolutions_per_second", TType::gauge, "Engine speed (1800 rpm is 30)."},
    {"r47_water_temperature_celsius", TType::gauge, "Engine water temperature."},
    {"r47_oil_pressure_pascals", TType::gauge, "Engine oil pressure (1 bar is 100000)."},
    {"r47_battery_voltage_volts", TType::gauge, "Starter battery voltage."},
    {"r47_engine_run_seconds_total", TType::counter,
     "The controller's hour meter (absent while the engine cools down, when the controller shows that time instead)."},
    {"r47_starts_total", TType::counter, "Engine starts the controller counted."},
    {"r47_active_energy_joules_total", TType::counter, "Active energy delivered (1 kWh is 3600000)."},
    {"r47_maintenance_due_seconds", TType::gauge, "Time left to the next preventive maintenance."},
    {"r47_state_code", TType::gauge, "The controller's state code (register 32147)."},
    {"r47_lamp_on", TType::gauge, "1 while the panel lamp is lit or flashing."},
    {"r47_lamp_flashing", TType::gauge, "1 while the panel lamp flashes."},
    {"r47_last_reply_timestamp_seconds", TType::gauge, "When the unit last gave a valid reply, in seconds since 1970."},
    {"r47_requests_total", TType::counter, "Requests sent to the unit."},
    {"r47_timeouts_total", TType::counter, "Requests the unit did not answer in time."},
    {"r47_crc_errors_total", TType::counter, "Replies thrown away for a wrong checksum or frame."},
    {"r47_exceptions_total", TType::counter, "Exception replies from the unit."},
};

// Several rows feed one family under different label values. For example, hourMeter in hours times
// 3600 gives seconds, oilPressure in bar times 100000 gives pascals, and engineSpeed 1800 rpm
// times 1/60 gives 30.
constexpr TFromMeasurement fromMeasurements[] = {
    {"r47_mains_voltage_volts", "mainsVoltageRN", 1, "phase", "RN"},
    {"r47_mains_voltage_volts", "mainsVoltageSN", 1, "phase", "SN"},
    {"r47_mains_voltage_volts", "mainsVoltageTN", 1, "phase", "TN"},
    {"r47_mains_voltage_volts", "mainsVoltageRS", 1, "phase", "RS"},
    {"r47_mains_voltage_volts", "mainsVoltageST", 1, "phase", "ST"},
    {"r47_mains_voltage_volts", "mainsVoltageTR", 1, "phase", "TR"},
    {"r47_generator_voltage_volts", "generatorVoltageUN", 1, "phase", "UN"},
    {"r47_generator_voltage_volts", "generatorVoltageVN", 1, "phase", "VN"},
    {"r47_generator_voltage_volts", "generatorVoltageWN", 1, "phase", "WN"},
    {"r47_generator_voltage_volts", "generatorVoltageUV", 1, "phase", "UV"},
    {"r47_generator_voltage_volts", "generatorVoltageVW", 1, "phase", "VW"},
    {"r47_generator_voltage_volts", "generatorVoltageWU", 1, "phase", "WU"},
    {"r47_load_current_amperes", "loadCurrentL1", 1, "phase", "L1"},
    {"r47_load_current_amperes", "loadCurrentL2", 1, "phase", "L2"},
    {"r47_load_current_amperes", "loadCurrentL3", 1, "phase", "L3"},
    {"r47_generator_frequency_hertz", "generatorFrequency", 1, "", ""},
    {"r47_mains_frequency_hertz", "mainsFrequency", 1, "", ""},
    {"r47_active_power_watts", "activePowerL1", 1000, "phase", "L1"},
    {"r47_active_power_watts", "activePowerL2", 1000, "phase", "L2"},
    {"r47_active_power_watts", "activePowerL3", 1000, "phase", "L3"},
    {"r47_three_phase_active_power_watts", "activePowerTotal", 1000, "", ""},
    {"r47_reactive_power_volt_amperes_reactive", "reactivePowerL1", 1000, "phase", "L1"},
    {"r47_reactive_power_volt_amperes_reactive", "reactivePowerL2", 1000, "phase", "L2"},
    {"r47_reactive_power_volt_amperes_reactive", "reactivePowerL3", 1000, "phase", "L3"},
    {"r47_power_factor", "powerFactorL1", 1, "phase", "L1"},
    {"r47_power_factor", "powerFactorL2", 1, "phase", "L2"},
    {"r47_power_factor", "powerFactorL3", 1, "phase", "L3"},
    {"r47_power_factor", "powerFactorTotal", 1, "phase", "total"},
    {"r47_engine_speed_revolutions_per_second", "engineSpeed", 1.0 / 60, "", ""},
    {"r47_water_temperature_celsius", "waterTemperature", 1, "", ""},
    {"r47_oil_pressure_pascals", "oilPressure", 100000, "", ""},
    {"r47_battery_voltage_volts", "batteryVoltage", 1, "", ""},
    {"r47_engine_run_seconds_total", "hourMeter", 3600, "", ""},
    {"r47_starts_total", "starts", 1, "", ""},
    {"r47_active_energy_joules_total", "activeEnergy", 3600000, "", ""},
    {"r47_maintenance_due_seconds", "hoursToMaintenance", 3600, "", ""},
};

// Builds a label set such as {unit="a",address="3",link="x",phase="L1"}. The unit name, the link
// and the extra value are escaped; the address is inserted as it is. An empty extraName gives the
// three unit labels alone.
QByteArray labels(const TGatewayUnit& unit, const QString& extraName = {}, const QString& extraValue = {})
{
    QString text = QStringLiteral("{unit=\"%1\",address=\"%2\",link=\"%3\"")
                       .arg(TPrometheusText::escape(unit.name))
                       .arg(unit.address)
                       .arg(TPrometheusText::escape(unit.link));
    if (!extraName.isEmpty())
        text += QStringLiteral(",%1=\"%2\"").arg(extraName, TPrometheusText::escape(extraValue));
    return (text + u'}').toUtf8();
}
} // namespace

// Walks the value one character at a time. A backslash becomes two backslashes, a quote becomes
// backslash-quote, and a line feed becomes backslash-n, so a"b is written as a\"b. Every other
// character is copied unchanged.
QString TPrometheusText::escape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QByteArray TPrometheusText::number(double value)
{
    // The format names these values NaN, +Inf and -Inf, so they are spelled out here rather than
    // left to QByteArray::number.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // FloatingPointShortest gives the fewest digits that read back to the same double, so 1500 is
    // written as "1500" and 0.5 as "0.5".
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray TPrometheusText::render(const std::vector<TGatewayUnit>& units)
{
    // Samples by family, so each family's HELP and TYPE come once, before its samples.
    std::map<QByteArray, QByteArray> samples;
    // Appends one complete line (family, labels, a space, the value) to the text kept for that
    // family. Lines from every unit pile up under one key.
    const auto sample = [&](const char* family, const QByteArray& labelText, double value) {
        samples[family] += family + labelText + ' ' + number(value) + '\n';
    };
    for (const TGatewayUnit& unit : units) {
        const QByteArray plain = labels(unit);
        sample("r47_up", plain, unit.up ? 1 : 0);
        // A unit that never replied gets no timestamp sample rather than a zero. Dividing
        // milliseconds by 1000 keeps the fraction of a second.
        if (unit.lastReply.isValid())
            sample("r47_last_reply_timestamp_seconds", plain, static_cast<double>(unit.lastReply.toMSecsSinceEpoch()) / 1000);
        sample("r47_requests_total", plain, static_cast<double>(unit.requests));
        sample("r47_timeouts_total", plain, static_cast<double>(unit.timeouts));
        sample("r47_crc_errors_total", plain, static_cast<double>(unit.crcErrors));
        sample("r47_exceptions_total", plain, static_cast<double>(unit.exceptions));
        // A silent unit's last values would read as live ones: only r47_up and the counters speak for it.
        if (!unit.up || !unit.hasBlocks())
            continue;
        // Page 1 is passed only because the constructor needs a page; just the JSON is used, so
        // the values come from the same decode as the status command.
        const QJsonObject report = TStatusReport(unit.live, unit.status, 1, unit.lastReply, unit.address).json();
        const QJsonObject measurements = report[QStringLiteral("measurements")].toObject();
        for (const TFromMeasurement& m : fromMeasurements) {
            const QJsonValue v = measurements[QLatin1String(m.measurement)];
            // A measurement absent from the report, such as hourMeter while the engine cools down,
            // is skipped instead of being written as zero.
            if (!v.isObject())
                continue;
            // For example, activePowerL1 at 2.5 (kW) times 1000 gives 2500.
            const double value = v[QStringLiteral("value")].toDouble() * m.factor;
            // Rows with a label get a label set of their own; rows without one reuse the unit's
            // plain labels.
            sample(m.family, *m.labelName ? labels(unit, QLatin1String(m.labelName), QLatin1String(m.labelValue)) : plain,
                   value);
        }
        sample("r47_state_code", plain, report[QStringLiteral("state")].toInt());
        const QJsonObject lamps = report[QStringLiteral("lamps")].toObject();
        // Each lamp gives two samples labelled with its English name. r47_lamp_on is 1 for both
        // "on" and "flashing", while r47_lamp_flashing is 1 only for "flashing".
        for (auto it = lamps.begin(); it != lamps.end(); ++it) {
            const QString state = it.value().toString();
            const QByteArray lampLabels = labels(unit, QStringLiteral("lamp"), it.key());
            sample("r47_lamp_on", lampLabels, state == u"off" ? 0 : 1);
            sample("r47_lamp_flashing", lampLabels, state == u"flashing" ? 1 : 0);
        }
    }
    QByteArray out;
    // Walking the families table, not the map, keeps the table's order instead of the map's sorted
    // order. It also writes HELP and TYPE once per family, ahead of the samples of all units.
    for (const TFamily& f : families) {
        const auto it = samples.find(f.name);
        if (it == samples.end())
            continue;
        out += QByteArray("# HELP ") + f.name + ' ' + f.help + '\n';
        out += QByteArray("# TYPE ") + f.name + ' ' + (f.type == TType::counter ? "counter" : "gauge") + '\n';
        out += it->second;
    }
    return out;
}
