/*
 * Turns a JSON unit file into TSimUnitSetup values and applies one such value to a controller.
 * parseFile checks the document's shape and hands each unit object to parseUnit. parseUnit checks
 * keys and types with onlyKeys and wholeNumber, and hands the faults object on to parseFaults.
 * Every check stops at the first problem and writes where and what into `error`, and a key left
 * out keeps the struct's default. applyTo copies the fields to the controller's setters, ending by
 * replacing its faults.
 */
#include "sim/SimUnitSetup.h"

#include "sim/SimController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

void TSimUnitSetup::applyTo(TSimController& controller) const
{
    controller.setServerAddress(address);
    controller.setModelCode(modelCode);
    // The model number follows from the model code: 3 or more gives 150, anything lower gives 712.
    controller.setModelNumber(modelCode >= 3 ? 150 : 712);
    controller.setCommunicationPassword(communicationPassword);
    // value(i) returns an empty QString for an index the list lacks, so fewer than three passwords
    // fill the rest with empty strings.
    controller.setParameterPasswords(parameterPasswords.value(0), parameterPasswords.value(1),
                                     parameterPasswords.value(2));
    controller.setMainsFailureCycle(mainsFailureCycle);
    for (std::uint16_t reg : protectedRegisters)
        controller.protect(reg);
    // The whole fault set is replaced, not merged with what the controller had.
    controller.faults() = faults;
}

namespace {

// Accepts only a JSON number with no fraction inside low..high inclusive. 3.0 passes as 3, while
// 3.5, "3" and true fail; out is left alone on failure.
bool wholeNumber(const QJsonValue& value, int low, int high, int& out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (number != static_cast<double>(static_cast<long long>(number)) || number < low || number > high)
        return false;
    out = static_cast<int>(number);
    return true;
}

// Stops at the first unknown key in the object's iteration order and names it in `error`.
bool onlyKeys(const QJsonObject& object, const QSet<QString>& known, const QString& where, QString& error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            error = where + ": unknown key \"" + it.key() + "\"";
            return false;
        }
    }
    return true;
}

bool parseFaults(const QJsonObject& object, TSimFaults& faults, const QString& where, QString& error)
{
    if (!onlyKeys(object, {"noReply", "badCrc", "wrongAddress", "echo", "exceptionCode", "delayMs"}, where, error))
        return false;
    // The boolean faults as member pointers, so one loop checks and sets all four by name.
    const struct {
        const char* key;
        bool TSimFaults::*field;
    } flags[] = {{"noReply", &TSimFaults::noReply},
                 {"badCrc", &TSimFaults::badCrc},
                 {"wrongAddress", &TSimFaults::wrongAddress},
                 {"echo", &TSimFaults::echo}};
    for (const auto& flag : flags) {
        const QJsonValue value = object.value(flag.key);
        // An absent key keeps the field's current value.
        if (value.isUndefined())
            continue;
        if (!value.isBool()) {
            error = where + ": \"" + flag.key + "\" must be true or false";
            return false;
        }
        faults.*flag.field = value.toBool();
    }
    int number = 0;
    if (object.contains("exceptionCode")) {
        if (!wholeNumber(object.value("exceptionCode"), 0, 255, number)) {
            error = where + ": \"exceptionCode\" must be 0..255";
            return false;
        }
        faults.exceptionCode = static_cast<std::uint8_t>(number);
    }
    if (object.contains("delayMs")) {
        if (!wholeNumber(object.value("delayMs"), 0, 60000, number)) {
            error = where + ": \"delayMs\" must be 0..60000";
            return false;
        }
        faults.delayMs = number;
    }
    return true;
}

bool parseUnit(const QJsonObject& object, TSimUnitSetup& unit, const QString& where, QString& error)
{
    if (!onlyKeys(object,
                  {"unit", "model", "commPassword", "paramPasswords", "protect", "mainsFailureCycle", "faults"},
                  where, error))
        return false;
    int number = 0;
    // "unit" is required: a missing key gives an undefined value, which wholeNumber refuses with
    // the address message.
    if (!wholeNumber(object.value("unit"), 1, 247, number)) {
        error = where + ": \"unit\" must be an address 1..247";
        return false;
    }
    unit.address = static_cast<std::uint8_t>(number);
    if (object.contains("model")) {
        // wholeNumber allows 2..4, and 3 is then refused, which leaves only 2 or 4.
        if (!wholeNumber(object.value("model"), 2, 4, number) || number == 3) {
            error = where + ": \"model\" must be 2 or 4";
            return false;
        }
        unit.modelCode = static_cast<std::uint16_t>(number);
    }
    if (object.contains("commPassword")) {
        if (!object.value("commPassword").isString()) {
            error = where + ": \"commPassword\" must be a text";
            return false;
        }
        unit.communicationPassword = object.value("commPassword").toString();
    }
    if (object.contains("paramPasswords")) {
        const QJsonValue value = object.value("paramPasswords");
        // toArray of a non-array is an empty list, so the isArray test rejects a wrong type. A
        // list of four texts fails on its size.
        const QJsonArray list = value.toArray();
        bool texts = value.isArray() && list.size() <= 3;
        for (const QJsonValue& each : list)
            texts = texts && each.isString();
        if (!texts) {
            error = where + ": \"paramPasswords\" must be a list of at most three texts";
            return false;
        }
        for (const QJsonValue& each : list)
            unit.parameterPasswords.append(each.toString());
    }
    if (object.contains("protect")) {
        const QJsonValue value = object.value("protect");
        if (!value.isArray()) {
            error = where + ": \"protect\" must be a list of registers 32201..32280";
            return false;
        }
        for (const QJsonValue& each : value.toArray()) {
            // Each entry is range-checked; repeated registers are kept as given.
            if (!wholeNumber(each, 32201, 32280, number)) {
                error = where + ": \"protect\" must be a list of registers 32201..32280";
                return false;
            }
            unit.protectedRegisters.push_back(static_cast<std::uint16_t>(number));
        }
    }
    if (object.contains("mainsFailureCycle")) {
        if (!object.value("mainsFailureCycle").isBool()) {
            error = where + ": \"mainsFailureCycle\" must be true or false";
            return false;
        }
        unit.mainsFailureCycle = object.value("mainsFailureCycle").toBool();
    }
    if (object.contains("faults")) {
        if (!object.value("faults").isObject()) {
            error = where + ": \"faults\" must be an object";
            return false;
        }
        // Messages from the faults read like "unit #2 faults: ...".
        if (!parseFaults(object.value("faults").toObject(), unit.faults, where + " faults", error))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::vector<TSimUnitSetup>> TSimUnitSetup::parseFile(const QByteArray& json, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = "not JSON at offset " + QString::number(parseError.offset) + ": " + parseError.errorString();
        return std::nullopt;
    }
    // When the document is not an object, onlyKeys is never called, so the generic message fills
    // an error left empty.
    if (!document.isObject() || !onlyKeys(document.object(), {"units"}, "the file", error)) {
        if (error.isEmpty())
            error = "the file must be an object with a \"units\" list";
        return std::nullopt;
    }
    const QJsonValue list = document.object().value("units");
    // An empty list is refused as well as a value that is not a list.
    if (!list.isArray() || list.toArray().isEmpty()) {
        error = "\"units\" must be a list of at least one unit";
        return std::nullopt;
    }
    std::vector<TSimUnitSetup> units;
    QSet<int> addresses;
    int index = 0;
    for (const QJsonValue& each : list.toArray()) {
        // Units are counted from 1 in messages.
        const QString where = "unit #" + QString::number(++index);
        if (!each.isObject()) {
            error = where + " must be an object";
            return std::nullopt;
        }
        TSimUnitSetup unit;
        if (!parseUnit(each.toObject(), unit, where, error))
            return std::nullopt;
        // A second unit with an address already seen is refused, and the message names that second
        // unit.
        if (addresses.contains(unit.address)) {
            error = where + ": address " + QString::number(unit.address) + " is already on the line";
            return std::nullopt;
        }
        addresses.insert(unit.address);
        units.push_back(unit);
    }
    return units;
}
