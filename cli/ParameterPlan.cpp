/*
 * Compares a controller's parameter words with a file's and builds the block to write. plan starts
 * from the words as read, lists the differences and checks each in order: access level, binding,
 * lock, and whether the file word survives decoding and encoding. Only accepted changes replace a
 * word in the block. mismatches and marksKept judge the read-back after a write; the text and JSON
 * helpers render fields for listings and plans.
 */
#include "cli/ParameterPlan.h"

#include "params/ParameterEncode.h"

#include <QJsonObject>

#include <algorithm>
#include <cstring>

namespace {
// Keeps the low 15 bits: 0x8032 gives 0x0032 (50).
constexpr std::uint16_t clearBit(std::uint16_t w) { return w & 0x7FFF; }
constexpr bool marked(std::uint16_t w) { return (w & TParameterDecode::protectionBit) != 0; }

// The first field in map order with this register that applies to the model; nullptr marks the
// word unbound.
const TParameterField* fieldOf(std::uint16_t reg, std::uint16_t modelCode)
{
    for (const TParameterField& f : TParameterMap::fields())
        if (f.registerNumber == reg && f.appliesTo(modelCode))
            return &f;
    return nullptr;
}
} // namespace

int TParameterPlan::TSetPlan::accepted() const
{
    // A change counts as accepted when its refusal is empty; refused() is the rest of the list.
    return static_cast<int>(std::count_if(changes.begin(), changes.end(), [](const auto& c) { return c.refusal.isEmpty(); }));
}

int TParameterPlan::TSetPlan::refused() const
{
    return static_cast<int>(changes.size()) - accepted();
}

int TParameterPlan::TSetPlan::protectionCleared() const
{
    return static_cast<int>(std::count_if(changes.begin(), changes.end(), [](const auto& c) { return c.protectionCleared; }));
}

std::vector<TParameterChange> TParameterPlan::differences(const TCopy& controller, const TCopy& file,
                                                          std::uint16_t modelCode)
{
    std::vector<TParameterChange> out;
    // Words are compared without the protection bit, so controller 0x8032 against file 0x0032 is
    // no change; the controller's mark is kept in controllerProtected.
    for (int k = 0; k < TParameterMap::writtenWords; ++k) {
        const std::uint16_t c = clearBit(controller[k]);
        const std::uint16_t f = clearBit(file[k]);
        if (c == f)
            continue;
        const auto reg = static_cast<std::uint16_t>(TParameterMap::firstRegister + k);
        // In member order: field, register, both cleared words, the controller's mark,
        // protectionCleared false, refusal empty.
        out.push_back({fieldOf(reg, modelCode), reg, c, f, marked(controller[k]), false, {}});
    }
    return out;
}

TParameterPlan::TSetPlan TParameterPlan::plan(const TCopy& controller, const TCopy& file, const TDecodeInput& in)
{
    TSetPlan p;
    // exibir works on a copy, so controller stays as read; only its access level and locked
    // targets are used here.
    TCopy decoded = controller;
    const TDecodeResult access = TParameterDecode::exibir(decoded, in);
    // Every word as read, protection bit included; only accepted changes replace one.
    for (int k = 0; k < TParameterMap::writtenWords; ++k)
        p.block[k] = controller[k];
    p.changes = differences(controller, file, in.modelCode);
    // Read-only access is checked first, so every change, bound or not, is refused for that
    // reason.
    for (TParameterChange& c : p.changes) {
        if (access.access == TAccess::readOnly) {
            c.refusal = QStringLiteral("read-only access");
            continue;
        }
        if (!c.field) {
            c.refusal = QStringLiteral("no parameter is bound to this register; left as it is");
            continue;
        }
        // A field is locked only when it names a lockTarget and access.locked holds an equal
        // string. Being locked refuses a change only under restricted access.
        const bool locked = c.field->lockTarget && std::any_of(access.locked.begin(), access.locked.end(), [&](const char* n) {
                                return std::strcmp(n, c.field->lockTarget) == 0;
                            });
        if (access.access == TAccess::restricted && locked) {
            c.refusal = QStringLiteral("protected: restricted access may not change it");
            continue;
        }
        TFieldValue v = TParameterDecode::decodeField(*c.field, c.fileWord);
        v.touched = true;
        // The file word must come back unchanged from a decode and an encode; an out-of-range
        // word, or one the encoding would write differently, is refused.
        if (v.outOfRange || TParameterEncode::encodeField(*c.field, v) != c.fileWord) {
            c.refusal = QStringLiteral("the file's word %1 lies outside %2").arg(c.fileWord).arg(rangeText(*c.field));
            continue;
        }
        // The window's encode: a bound word leaves without its protection bit.
        p.block[c.field->wordIndex()] = TParameterEncode::encodeField(*c.field, v);
        // Set when the word read had the mark and the encoded word has none: a protected 0x8032
        // changed to 60 becomes 0x003C.
        c.protectionCleared = marked(controller[c.field->wordIndex()]) && !marked(p.block[c.field->wordIndex()]);
    }
    return p;
}

std::vector<std::uint16_t> TParameterPlan::mismatches(const TBlock& written, const std::vector<std::uint16_t>& readBack)
{
    std::vector<std::uint16_t> out;
    // A word missing from a short read-back counts as a mismatch. A written mark that is gone is a
    // mismatch; a mark that appears is not, and marksKept reports it.
    for (std::size_t k = 0; k < written.size(); ++k)
        if (k >= readBack.size() || clearBit(written[k]) != clearBit(readBack[k]) ||
            (marked(written[k]) && !marked(readBack[k])))
            out.push_back(static_cast<std::uint16_t>(TParameterMap::firstRegister + k));
    return out;
}

std::vector<std::uint16_t> TParameterPlan::marksKept(const TBlock& written, const std::vector<std::uint16_t>& readBack)
{
    std::vector<std::uint16_t> out;
    // Only words present in both are looked at; missing ones are left to mismatches.
    for (std::size_t k = 0; k < written.size() && k < readBack.size(); ++k)
        if (!marked(written[k]) && marked(readBack[k]) && clearBit(written[k]) == clearBit(readBack[k]))
            out.push_back(static_cast<std::uint16_t>(TParameterMap::firstRegister + k));
    return out;
}

QString TParameterPlan::caption(const TParameterField& f)
{
    // Falls back to the control's name when there is no caption text; simplified() collapses runs
    // of whitespace.
    return QString::fromUtf8(f.captionText ? f.captionText : f.control).simplified();
}

QString TParameterPlan::valueText(const TParameterField& f, std::uint16_t word)
{
    const TFieldValue v = TParameterDecode::decodeField(f, word);
    const QString raw = QStringLiteral("word %1").arg(word);
    // An out-of-range word shows as "word N (out of range)", whatever the encoding.
    if (v.outOfRange)
        return raw + QStringLiteral(" (out of range)");
    switch (f.encoding) {
    case TEncoding::integer:
    case TEncoding::ratioBy5:
        return QString::number(v.value);
    case TEncoding::tenths:
        // A decoded 600 gives "60.0".
        return QString::number(v.value / 10.0, 'f', 1);
    case TEncoding::listIndex:
        // An index outside the item list shows the raw word text.
        return v.value >= 0 && static_cast<std::size_t>(v.value) < f.items.size()
                   ? QString::fromUtf8(f.items[static_cast<std::size_t>(v.value)])
                   : raw;
    case TEncoding::flag:
        return v.value ? QStringLiteral("Sim") : QStringLiteral("Não");
    case TEncoding::sense:
        return v.value ? QStringLiteral("Abrir para ativar") : QStringLiteral("Fechar para ativar");
    case TEncoding::function:
        return QString::fromUtf8(TParameterMap::functionCaption(v.value));
    case TEncoding::engineType:
        return QString::fromUtf8(TParameterMap::engineCaption(v.value));
    }
    return raw;
}

QString TParameterPlan::rangeText(const TParameterField& f)
{
    // Minimum 450 and maximum 650 give "45.0..65.0"; a list gives its item count.
    if (f.encoding == TEncoding::tenths)
        return QStringLiteral("%1..%2").arg(f.minimum / 10.0, 0, 'f', 1).arg(f.maximum / 10.0, 0, 'f', 1);
    if (f.encoding == TEncoding::listIndex)
        return QStringLiteral("%1 items").arg(f.items.size());
    return QStringLiteral("%1..%2").arg(f.minimum).arg(f.maximum);
}

QString TParameterPlan::describe(const TParameterChange& c)
{
    if (!c.field)
        return QStringLiteral("%1  (unbound)  controller %2  file %3").arg(c.registerNumber).arg(c.controllerWord).arg(c.fileWord);
    QString line = QStringLiteral("%1  %2: %3 -> %4")
                       .arg(c.registerNumber)
                       .arg(caption(*c.field), valueText(*c.field, c.controllerWord), valueText(*c.field, c.fileWord));
    // An accepted change on a protected word sets both flags, so the cleared mark is reported
    // ahead of the plain protected one.
    if (c.protectionCleared)
        line += QStringLiteral("  [protection mark cleared]");
    else if (c.controllerProtected)
        line += QStringLiteral("  [protected]");
    return line;
}

std::optional<double> TParameterPlan::number(const TParameterField& f, std::uint16_t word)
{
    // Uses the raw word, not the decoded value, so an out-of-range word still gets a number; with
    // ratioBy5, word 20 gives 100.
    switch (f.encoding) {
    case TEncoding::integer: return word;
    case TEncoding::tenths: return word / 10.0;
    case TEncoding::ratioBy5: return word * 5.0;
    case TEncoding::listIndex:
    case TEncoding::flag:
    case TEncoding::function:
    case TEncoding::sense:
    case TEncoding::engineType: break;
    }
    return std::nullopt;
}

QJsonArray TParameterPlan::listing(const TCopy& copy, std::optional<std::uint16_t> modelCode)
{
    QJsonArray out;
    for (const TParameterField& f : TParameterMap::fields()) {
        // Without a model code every field is listed; listingText never filters by model.
        if (modelCode && !f.appliesTo(*modelCode))
            continue;
        QJsonObject o;
        o[QStringLiteral("register")] = f.registerNumber;
        o[QStringLiteral("control")] = QString::fromLatin1(f.control);
        o[QStringLiteral("caption")] = caption(f);
        const std::uint16_t word = clearBit(copy[f.wordIndex()]);
        o[QStringLiteral("word")] = word;
        // protected comes from the unmasked word; word, value and number use the masked one.
        o[QStringLiteral("protected")] = (copy[f.wordIndex()] & 0x8000) != 0;
        o[QStringLiteral("value")] = valueText(f, word);
        o[QStringLiteral("range")] = rangeText(f);
        if (f.scope != TModelScope::any)
            o[QStringLiteral("models")] = f.scope == TModelScope::basic ? QStringLiteral("basic") : QStringLiteral("synchronising");
        // The word's own value, also outside the control's range, which "value" only names.
        if (const std::optional<double> n = number(f, word)) {
            o[QStringLiteral("number")] = *n;
            if (f.unit)
                o[QStringLiteral("unit")] = QString::fromUtf8(f.unit);
        }
        o[QStringLiteral("outOfRange")] = TParameterDecode::decodeField(f, word).outOfRange;
        out.append(o);
    }
    return out;
}

QString TParameterPlan::listingText(const TCopy& copy)
{
    QString out;
    for (const TParameterField& f : TParameterMap::fields()) {
        const std::uint16_t word = clearBit(copy[f.wordIndex()]);
        // Negative widths left-align the caption to 40 characters and the value to 24.
        QString line = QStringLiteral("%1  %2  %3  [%4]").arg(f.registerNumber).arg(caption(f), -40).arg(valueText(f, word), -24).arg(rangeText(f));
        if (f.scope != TModelScope::any)
            line += f.scope == TModelScope::basic ? QStringLiteral("  (basic models)") : QStringLiteral("  (synchronising models)");
        out += line + u'\n';
    }
    return out;
}
