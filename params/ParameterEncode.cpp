/*
 * Writes the page's values back into the copy. enviar stores what encodeField gives for each row
 * that was decoded and lies in words 0..64; other words keep what the copy holds.
 */
#include "params/ParameterEncode.h"

void TParameterEncode::enviar(TCopy& copy, const TPageValues& page, std::uint16_t modelCode)
{
    const auto fields = TParameterMap::fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TParameterField& f = fields[i];
        // 32214 is the CT ratio or the generator breaker type, by the model.
        if (f.registerNumber == 32214 && !f.appliesTo(modelCode))
            continue;
        // rtc and cgr share word 13; the model check above lets only this controller's row write
        // it.
        if (f.wordIndex() >= 0 && f.wordIndex() < 65 && page.fields[i].present)
            copy[f.wordIndex()] = encodeField(f, page.fields[i]);
    }
}

std::uint16_t TParameterEncode::encodeField(const TParameterField& f, const TFieldValue& v)
{
    // For example, an untouched word 500 on a 170..440 control returns 500, not 440.
    if (v.outOfRange && !v.touched)
        return v.word;
    switch (f.encoding) {
    case TEncoding::integer:
    case TEncoding::tenths:
        return static_cast<std::uint16_t>(v.value);
    case TEncoding::ratioBy5:
        return static_cast<std::uint16_t>(v.value / 5);
    case TEncoding::flag:
    case TEncoding::sense:
        return v.value == 1 ? 1 : 0;
    case TEncoding::listIndex:
    case TEncoding::function:
    case TEncoding::engineType:
        return v.value == TFieldValue::none ? v.word : static_cast<std::uint16_t>(v.value);
    }
    return v.word;
}
