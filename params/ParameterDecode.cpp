/*
 * Checks the entered code against the controller's codes and fills the page from the parameter
 * copy. Restricted access clears only the protected words, through clearAndLock, which also
 * gathers their lock targets; full and read-only access clear bit 15 of the first writtenWords
 * words. fill then decodes, through decodeField, only the rows that apply to the model code, so
 * the other rows stay not present. The copy is changed in place, so the encode later sees the
 * cleared words.
 */
#include "params/ParameterDecode.h"

#include <algorithm>
#include <cstring>

namespace {

TPageValues fill(const TParameterDecode::TCopy& copy, std::uint16_t modelCode)
{
    TPageValues values;
    const auto fields = TParameterMap::fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].appliesTo(modelCode))
            values.fields[i] = TParameterDecode::decodeField(fields[i], copy[fields[i].wordIndex()]);
    return values;
}

// Restricted access: a protected word loses its bit and locks its control.
std::vector<const char*> clearAndLock(TParameterDecode::TCopy& copy, std::uint16_t modelCode)
{
    std::vector<const char*> locked;
    for (const TParameterField& f : TParameterMap::fields()) {
        if (!f.appliesTo(modelCode))
            continue;
        std::uint16_t& w = copy[f.wordIndex()];
        if (!(w & TParameterDecode::protectionBit))
            continue;
        w = TParameterDecode::Xor_bits(w);
        if (f.lockTarget && std::none_of(locked.begin(), locked.end(),
                                         [&](const char* n) { return std::strcmp(n, f.lockTarget) == 0; }))
            locked.push_back(f.lockTarget);
    }
    return locked;
}

} // namespace

TDecodeResult TParameterDecode::exibir(TCopy& copy, const TDecodeInput& in)
{
    TDecodeResult r;
    // Decoded before the check, so even a cancelled or refused result carries the schedules.
    r.schedules = TSchedules::decode(copy);
    std::uint16_t e = in.enteredCode;
    r.enteredCode = e;
    if (e == cancelledCode) {
        r.access = TAccess::cancelled;
        return r;
    }
    // A file loaded under the restricted code is shown read-only.
    if (in.fileLoaded && e == in.restrictedCode)
        e = 0;
    // Set again after the substitution, so the caller sees 0 for a demoted file.
    r.enteredCode = e;

    // With fullCode 0 nothing is protected, and any code reaches the full branch.
    if (in.fullCode != 0 && e != in.fullCode && e != in.masterCode && e != 0) {
        if (e != in.restrictedCode) {
            r.access = TAccess::refused;
            return r;
        }
        r.access = TAccess::restricted;
        r.locked = clearAndLock(copy, in.modelCode);
        r.values = fill(copy, in.modelCode);
        return r;
    }
    r.access = e == 0 && in.fullCode != 0 ? TAccess::readOnly : TAccess::full;
    for (int k = 0; k < TParameterMap::writtenWords; ++k)
        if (copy[k] > 0x7FFF)
            copy[k] = Xor_bits(copy[k]);
    r.values = fill(copy, in.modelCode);
    return r;
}

TFieldValue TParameterDecode::decodeField(const TParameterField& f, std::uint16_t word)
{
    TFieldValue v;
    v.present = true;
    v.word = word;
    const int w = word;
    switch (f.encoding) {
    case TEncoding::integer:
    case TEncoding::tenths:
        // For example, minrede (170..440) with word 500 shows 440 and is out of range.
        v.value = std::clamp(w, f.minimum, f.maximum);
        v.outOfRange = v.value != w;
        break;
    case TEncoding::ratioBy5:
        // Word 20 shows 100; word 1 gives 5, which is clamped to rtc's 10 and is out of range.
        v.value = std::clamp(w * 5, f.minimum, f.maximum);
        v.outOfRange = v.value != w * 5;
        break;
    case TEncoding::listIndex:
        // The word is unsigned, so only items past the last are out of range.
        v.outOfRange = w > f.maximum;
        v.value = v.outOfRange ? TFieldValue::none : w;
        break;
    case TEncoding::flag:
    case TEncoding::sense:
        v.value = w == 1 ? 1 : 0;
        v.outOfRange = w > 1;
        break;
    case TEncoding::function:
    case TEncoding::engineType:
        v.outOfRange = w < f.minimum || w > f.maximum;
        v.value = v.outOfRange ? TFieldValue::none : w;
        break;
    }
    return v;
}
