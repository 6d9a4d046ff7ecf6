// libFuzzer target for parameter files: any bytes, any length, as "Abrir"
// would read them, then the decode of what they give under every access, and
// the encode of the untouched page, which must give back what was decoded.
#include "params/ParameterDecode.h"
#include "params/ParameterEncode.h"
#include "params/ParameterFile.h"

#include <QByteArray>

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TParameterFile::TParsed parsed = TParameterFile::parse(bytes);
    if (parsed.usable() == parsed.words.empty())
        std::abort(); // either words or a reason, never both or neither
    if (!parsed.usable())
        return 0;
    if (parsed.words.size() != std::min<std::size_t>(size, TParameterFile::maxBytes) / 2)
        std::abort();

    TParameterDecode::TCopy copy{};
    std::copy(parsed.words.begin(), parsed.words.end(), copy.begin());
    // The last bytes choose the controller and the code typed, so every access path is reached.
    TDecodeInput in;
    in.modelCode = data[size - 1] % 6;
    in.fullCode = data[size - 2] % 3 == 0 ? 0 : 0x1111;
    in.restrictedCode = 0x2222;
    in.masterCode = 0x3333;
    const std::uint16_t codes[] = {0, 0x1111, 0x2222, 0x3333, 0x4444, 0xFFFF, 0xFFFE};
    in.enteredCode = codes[data[size - 3] % std::size(codes)];
    in.fileLoaded = true;
    const TDecodeResult r = TParameterDecode::exibir(copy, in);
    const bool shown = r.access == TAccess::full || r.access == TAccess::restricted || r.access == TAccess::readOnly;
    if (r.values["minrede"].present != shown)
        std::abort(); // a page is filled exactly when it is shown
    for (std::size_t i = 0; i < r.values.fields.size(); ++i) {
        const TFieldValue& v = r.values.fields[i];
        const TParameterField& f = TParameterMap::fields()[i];
        if (v.present && v.value != TFieldValue::none && (v.value < std::min(f.minimum, 0) || v.value > f.maximum))
            std::abort(); // every control holds a value it can show
    }
    if (r.access == TAccess::full || r.access == TAccess::readOnly) {
        const TParameterDecode::TCopy decoded = copy;
        TParameterEncode::enviar(copy, r.values, in.modelCode);
        if (copy != decoded)
            std::abort();
    }
    // What "Salvar" writes reads back as the same words.
    const TParameterFile::TParsed again = TParameterFile::parse(TParameterFile::image(copy));
    if (!again.usable() || !std::equal(again.words.begin(), again.words.end(), copy.begin()))
        std::abort();
    return 0;
}
