/*
 * Turns a block of consecutive register words, starting at register 'first', into one named,
 * readable line per register for the diagnostics. decode walks the words in order and tries the
 * measurement table first, then a chain of fixed registers (oil pressure and consumption, clock,
 * hour meter, LED word, state code, identity, maintenance, passwords), then every parameter field
 * of that register. A few registers also read a neighbour through wordOf, so the hour meter and
 * the state text use register 32130 only when the same block holds it. Any word that gets no name
 * ends up as its raw decimal and hex text, and numbers follow the user's locale.
 */
#include "diag/RegisterDecode.h"

#include "panel/DisplayDecode.h"
#include "panel/LedDecode.h"
#include "panel/PanelLayout.h"
#include "params/ParameterMap.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

// A measurement of the live block: the word over 'divisor' in 'unit', as the
// display pages show it.
struct TMeasure {
    std::uint16_t registerNumber;
    const char* name;
    const char* unit; // "" for none
    // number() prints a divisor of 1 as a whole number, 10 with one decimal and any other divisor
    // with two.
    int divisor;      // 1, 10 or 100
    bool isSigned;
};

// decode searches this table in order for each word. Registers left out of it, such as 32119 or
// 32147, are handled by decode's own branches.
constexpr TMeasure measures[] = {
    {32101, "Tensão da rede R-N", "V", 1, false},
    {32102, "Tensão da rede S-N", "V", 1, false},
    {32103, "Tensão da rede T-N", "V", 1, false},
    {32104, "Tensão do gerador U-N", "V", 1, false},
    {32105, "Tensão do gerador V-N", "V", 1, false},
    {32106, "Tensão do gerador W-N", "V", 1, false},
    {32107, "Tensão da rede R-S", "V", 1, false},
    {32108, "Tensão da rede S-T", "V", 1, false},
    {32109, "Tensão da rede T-R", "V", 1, false},
    {32110, "Tensão do gerador U-V", "V", 1, false},
    {32111, "Tensão do gerador V-W", "V", 1, false},
    {32112, "Tensão do gerador W-U", "V", 1, false},
    {32113, "Corrente de carga L1", "A", 1, false},
    {32114, "Corrente de carga L2", "A", 1, false},
    {32115, "Corrente de carga L3", "A", 1, false},
    {32116, "Frequência do gerador", "Hz", 10, false},
    {32117, "Rotação do motor", "rpm", 1, false},
    {32118, "Temperatura da água", "°C", 1, false},
    {32120, "Tensão da bateria", "V", 10, false},
    {32132, "Partidas acumuladas", "", 1, false},
    {32135, "Potência ativa, fase 1", "kW", 10, true},
    {32136, "Potência ativa, fase 2", "kW", 10, true},
    {32137, "Potência ativa, fase 3", "kW", 10, true},
    {32139, "Energia ativa", "kWh", 10, false},
    {32140, "Potência reativa, fase 1", "kVAr", 10, true},
    {32141, "Potência reativa, fase 2", "kVAr", 10, true},
    {32142, "Potência reativa, fase 3", "kVAr", 10, true},
    {32143, "Fator de potência, fase 1", "", 100, true},
    {32144, "Fator de potência, fase 2", "", 100, true},
    {32145, "Fator de potência, fase 3", "", 100, true},
    {32146, "Fator de potência total", "", 100, true},
    {32148, "Frequência da rede", "Hz", 10, false},
    {32149, "Potência ativa total", "kW", 10, true},
    {32150, "Potência reativa total", "kVAr", 10, true},
};

// Numbers in the user's regional format, as on the panel, without grouping.
QString number(int word, int divisor)
{
    // A default-constructed QLocale follows the application's default locale, so the decimal mark
    // matches the user's settings.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (divisor == 1)
        return locale.toString(word);
    // For example, word 2305 with divisor 10 gives 230.5 (230,5 where the comma is the decimal
    // mark), and -87 with divisor 100 gives -0.87.
    return locale.toString(static_cast<double>(word) / divisor, 'f', divisor == 10 ? 1 : 2);
}

QString measured(const TMeasure& m, std::uint16_t word)
{
    // Signed measures read the word as two's complement: 0xFFF6 becomes -10, which with divisor 10
    // shows as -1.0 kW.
    const int value = m.isSigned ? static_cast<std::int16_t>(word) : word;
    QString text = number(value, m.divisor);
    // An empty unit string adds no suffix, so ratios and counts stand bare.
    if (*m.unit)
        text += u' ' + QString::fromUtf8(m.unit);
    return text;
}

QString twoDigits(unsigned n)
{
    // Pads to at least two digits: 7 gives "07", while values above 99 appear in full.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString hexWord(std::uint16_t word)
{
    // Always four uppercase hex digits: 175 gives 0x00AF.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
}

QString passwordCode(std::uint16_t word)
{
    // Zero is shown as no password set. Any other code is shown only as hex.
    if (word == 0)
        return QStringLiteral("0 (sem senha)");
    return hexWord(word);
}

// The lamps the LED word lights, by their names on the panel.
QString lamps(std::uint16_t word)
{
    // Only the first ledCount lamp entries of the result are read, and their index is taken as the
    // TLed whose panel label names them.
    const TLedDecodeResult leds = TLedDecode::decode(word, 0);
    QStringList lit;
    for (int i = 0; i < ledCount; ++i) {
        const TLampState& lamp = leds.leds.lamps[static_cast<std::size_t>(i)];
        if (!lamp.lit)
            continue;
        QString name = QString::fromUtf8(TPanelLayout::led(static_cast<TLed>(i)).label);
        if (lamp.flashing)
            name += QStringLiteral(" (piscando)");
        lit << name;
    }
    const QString bits = hexWord(word);
    // For example, a word with two lamps lit, one flashing, reads "0x0005: A, B (piscando)".
    return lit.isEmpty() ? bits + QStringLiteral(": nenhuma lâmpada acesa") : bits + QStringLiteral(": ") + lit.join(QStringLiteral(", "));
}

// A parameter word as the page shows it: its control's value, its protection bit named.
QString parameterValue(const TParameterField& f, std::uint16_t raw)
{
    // The top bit is the protection flag and is masked off before decoding, so 0x8005 decodes as 5
    // and is then marked " (protegido)".
    const int w = raw & 0x7FFF;
    QString text;
    switch (f.encoding) {
    case TEncoding::integer: text = QString::number(w); break;
    case TEncoding::tenths: text = number(w, 10) + QStringLiteral(" Hz"); break;
    // A ratio word of 40 reads "200/5".
    case TEncoding::ratioBy5: text = QString::number(w * 5) + QStringLiteral("/5"); break;
    case TEncoding::listIndex:
        // An index past the field's item list is shown as out of range instead of being read.
        text = w < static_cast<int>(f.items.size()) ? QString::fromUtf8(f.items[static_cast<std::size_t>(w)])
                                                    : QStringLiteral("fora da faixa: %1").arg(w);
        break;
    // Only 1 reads as yes. Any other value, 2 included, reads as no.
    case TEncoding::flag: text = w == 1 ? QStringLiteral("sim") : QStringLiteral("não"); break;
    case TEncoding::function:
        text = w < TParameterMap::functionCount ? QString::fromUtf8(TParameterMap::functionCaption(w))
                                                : QStringLiteral("fora da faixa: %1").arg(w);
        break;
    case TEncoding::sense:
        text = w == 1 ? QStringLiteral("Abrir para ativar") : QStringLiteral("Fechar para ativar");
        break;
    case TEncoding::engineType:
        // Only engine types 1 to 3 have a caption; 0 and anything above 3 are out of range.
        text = w >= 1 && w <= 3 ? QString::fromUtf8(TParameterMap::engineCaption(w))
                                : QStringLiteral("fora da faixa: %1").arg(w);
        break;
    }
    if (raw & 0x8000)
        text += QStringLiteral(" (protegido)");
    return text;
}

QString parameterName(const TParameterField& f)
{
    QString name = QString::fromUtf8(TParameterMap::groupCaption(f.group)).trimmed();
    QString control;
    // The field's own caption wins. Otherwise the encoding picks a generic label, and list fields
    // whose control name starts with "saida" are outputs, so they read "Função".
    if (f.captionText)
        control = QString::fromUtf8(f.captionText);
    else if (f.encoding == TEncoding::function)
        control = QStringLiteral("Função");
    else if (f.encoding == TEncoding::sense)
        control = QStringLiteral("Contato");
    else if (f.encoding == TEncoding::engineType)
        control = QStringLiteral("Tipo");
    else if (f.encoding == TEncoding::listIndex && std::string_view(f.control).starts_with("saida"))
        control = QStringLiteral("Função");
    else if (f.encoding == TEncoding::listIndex)
        control = QStringLiteral("Tipo");
    // With no group caption the control label stands alone, even when it is empty. With no control
    // label the group caption stands alone.
    if (name.isEmpty())
        return control;
    return control.isEmpty() ? name : name + QStringLiteral(": ") + control;
}

} // namespace

QString TRegisterDecode::rawText(std::uint16_t word)
{
    // For example, 300 gives "300 (0x012C)".
    return QStringLiteral("%1 (%2)").arg(word).arg(hexWord(word));
}

std::vector<TRegisterValue> TRegisterDecode::decode(std::uint16_t first, std::span<const std::uint16_t> words)
{
    const auto wordOf = [&](std::uint16_t reg) -> std::optional<std::uint16_t> {
        // Registers outside the block give no value, so callers can tell "not read" apart from a
        // zero word.
        if (reg < first || reg - first >= static_cast<int>(words.size()))
            return std::nullopt;
        return words[reg - first];
    };
    std::vector<TRegisterValue> out;
    out.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        TRegisterValue v;
        // Each entry's register number is its position after 'first', so the output lines up with
        // the input words.
        v.registerNumber = static_cast<std::uint16_t>(first + i);
        v.word = words[i];
        const std::uint16_t reg = v.registerNumber;
        const std::uint16_t w = v.word;
        // set writes the name and the value together. A branch that never calls it leaves the
        // entry to the raw-text fallback at the end.
        const auto set = [&v](const QString& name, const QString& value) {
            v.name = name;
            v.value = value;
        };
        if (const auto* m = std::find_if(std::begin(measures), std::end(measures),
                                         [reg](const TMeasure& x) { return x.registerNumber == reg; });
            m != std::end(measures)) {
            set(QString::fromUtf8(m->name), measured(*m, w));
        } else if (reg == 32119) {
            // One word, two readings: the oil pressure page and the consumption page both show it.
            set(QStringLiteral("Pressão do óleo / consumo"),
                number(w, 100) + QStringLiteral(" bar / ") + number(w, 10) + QStringLiteral(" l/h"));
        } else if (reg == 32128) {
            set(QStringLiteral("Relógio: hora (byte alto)"), twoDigits(w >> 8) + QStringLiteral(" h"));
        } else if (reg == 32129) {
            set(QStringLiteral("Relógio: minutos (byte baixo), segundos (byte alto)"),
                twoDigits(w & 0xFF) + QStringLiteral(" min ") + twoDigits(w >> 8) + QStringLiteral(" s"));
        } else if (reg == 32130) {
            set(QStringLiteral("Resfriamento restante (estado 65) / horímetro, palavra alta"),
                QStringLiteral("%1 s / %1").arg(w));
        } else if (reg == 32131) {
            // Alone, 32131 shows only its seconds. When 32130 is in the same block, the two words
            // also form the hour meter.
            QString value = QStringLiteral("%1 s").arg(w);
            if (const auto high = wordOf(32130)) {
                // The hour meter's seconds, a signed 32-bit count, as the display's page 19 divides it.
                const auto total = static_cast<std::int32_t>((std::uint32_t{*high} << 16) | w);
                // For example, 32130 = 1 and 32131 = 0 give 65536 s, which is 18 h with 736 s
                // left, and that reads "00018:12:16".
                value += QStringLiteral("; horímetro %1:%2:%3")
                             .arg(total / 3600, 5, 10, QLatin1Char('0'))
                             .arg(twoDigits(static_cast<unsigned>((total % 3600) / 60)))
                             .arg(twoDigits(static_cast<unsigned>((total % 3600) % 60)));
            }
            set(QStringLiteral("Horímetro, palavra baixa"), value);
        } else if (reg == 32133) {
            set(QStringLiteral("Palavra dos LEDs"), lamps(w));
        } else if (reg == 32147) {
            // The state text uses word 32130 when it was read and 0 otherwise. When the text comes
            // back empty, only the code number is shown.
            const QString text =
                TDisplayDecode::stateText(w, wordOf(32130).value_or(0)).simplified();
            set(QStringLiteral("Código de estado"), text.isEmpty() ? QString::number(w) : QStringLiteral("%1: %2").arg(w).arg(text));
        } else if (reg == 32501) {
            QString model = QString::number(w);
            // Only model codes 2 and 4 get a name; any other code shows its number alone.
            if (w == 2)
                model += QStringLiteral(" (R47 Pmo)");
            else if (w == 4)
                model += QStringLiteral(" (R47 Solvane)");
            set(QStringLiteral("Código do modelo"), model);
        } else if (reg == 32502) {
            set(QStringLiteral("Número do modelo"), QString::number(w));
        } else if (reg == 32503) {
            set(QStringLiteral("Contagem de dias"), QString::number(w));
        } else if (reg == 32505) {
            set(QStringLiteral("Número de série"), QStringLiteral("%1").arg(w, 5, 10, QLatin1Char('0')));
        } else if (reg == 32506) {
            set(QStringLiteral("Horas até a próxima manutenção"), QStringLiteral("%1 h").arg(w));
        } else if (reg >= 32507 && reg <= 32509) {
            set(QStringLiteral("Próxima manutenção, campo %1 da data").arg(reg - 32506), twoDigits(w));
        } else if (reg >= 32510 && reg <= 32512) {
            set(QStringLiteral("Código da senha de parâmetros %1").arg(reg - 32509), passwordCode(w));
        } else if (reg == 32513) {
            set(QStringLiteral("Código da senha de comunicação"), passwordCode(w));
        } else if (reg >= TParameterMap::firstRegister && reg < TParameterMap::firstRegister + TParameterMap::meaningfulWords) {
            // 32214 means one thing on a basic controller and another on a
            // synchronising one; a reply does not say which it came from.
            QStringList names, values;
            // Every field mapped to this register is collected, so a register shared by several
            // fields lists all of their names and values joined by " / ", in the same order.
            for (const TParameterField& f : TParameterMap::fields()) {
                if (f.registerNumber != reg)
                    continue;
                QString name = parameterName(f);
                // Basic-scope fields are always tagged with the model name. Synchronising fields
                // are tagged only at 32214, where the two meanings meet.
                if (f.scope == TModelScope::basic)
                    name += QStringLiteral(" (R47 Pmo)");
                else if (f.scope == TModelScope::synchronising && reg == 32214)
                    name += QStringLiteral(" (sincronizador)");
                names << name;
                values << parameterValue(f, w);
            }
            // If no field matches, nothing is set and the word falls back to raw text below.
            if (!names.isEmpty())
                set(names.join(QStringLiteral(" / ")), values.join(QStringLiteral(" / ")));
        }
        // Any register that no branch named, including gaps inside the known ranges, still gets
        // its raw decimal and hex value.
        if (!v.known())
            v.value = rawText(w);
        out.push_back(std::move(v));
    }
    // Exactly one entry per input word, in register order, even when the block is empty.
    return out;
}
