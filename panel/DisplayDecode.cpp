/*
 * Turns a block of live registers and a short status copy into the two 20-column lines of one
 * display page, plus a fixed maintenance title and line. display() refreshes the working status
 * copy on every call, decides whether anything may be drawn, sets each formatter's decimal
 * separator, lets drawPage() fill the lines for the chosen page and then pads or cuts them to 20
 * characters. The helpers below read registers by absolute number and build fixed-width fields, so
 * each page's pieces add up to the width of the display.
 */
#include "panel/DisplayDecode.h"

#include <utility>

namespace {

// Register number of image element 0; reg() subtracts it, so only registers from here up to 32600
// fall inside the 501-element image.
constexpr std::uint16_t imageBase = 32100;
// First register held in the working status copy; workingStatus() maps it to element 0.
constexpr std::uint16_t workingFirst = 32501;

// Alarm, notice and supply-state texts by state code.
constexpr std::pair<int, const char*> stateTexts[] = {
    {0, "                    "},
    {1, "  Falha na Partida  "},
    {2, "Parada de Emergencia"},
    {3, "  Alta Temperatura  "},
    {4, "Baixo Nivel de Agua "},
    {5, "     Sobrecarga     "},
    {6, "  Sobre-velocidade  "},
    {7, " Baixa Pressao Oleo "},
    {8, " Sub Tensao Gerador "},
    {9, "Sobre Tensao Gerador"},
    {10, "   Sub-frequencia   "},
    {11, " Ch Grupo nao Fecha "},
    {12, "Sobre Excitacao GMG "},
    {13, "  Potencia Inversa  "},
    {14, "Erro Sequencia Grupo"},
    {15, "Falha Arrefecimento "},
    {32, "     Motor Frio     "},
    {33, "Falha no Carregador "},
    {34, "Baixo Nivel Combust."},
    {35, " Ch Rede nao Fecha  "},
    {36, "Erro Sensor Pressao "},
    {37, " Manut. Preventiva  "},
    {38, "Bateria Descarregada"},
    {39, "  Ch Rede nao Abre  "},
    {40, " Ch Grupo nao Abre  "},
    {41, "     Barra Viva     "},
    {42, "  Erro Sensor Temp. "},
    {43, "Inibido (Hor. Trab.)"},
    {44, " Sem Sensor de Temp "},
    {45, "  Horario de Ponta  "},
    {46, "   Partida Remota   "},
    {47, " Sem Sensor de Oleo "},
    {48, "  Partida Semanal   "},
    {49, "Partida Condicionada"},
    {50, "Erro Sequencia Rede "},
    {51, "Falha no Sincronismo"},
    {52, "      Modo USB      "},
    {64, "       Parada       "},
    {66, "      Partida       "},
    {67, "                    "},
    {68, "  Rede Alimentando  "},
    {69, " Grupo  Alimentando "},
};
// Handled by stateText() before the table lookup, since its text carries a time built from the
// cooling seconds.
constexpr int coolingDownState = 65;

// Reads one register of the image by its absolute number; the caller must pass a number within the
// image.
std::uint16_t reg(const TDisplayDecode::RegisterImage& image, std::uint16_t registerNumber)
{
    return image[static_cast<std::size_t>(registerNumber - imageBase)];
}

// Reinterprets the 16-bit word as two's complement, so 0xFFFF reads as -1.
std::int16_t signedReg(const TDisplayDecode::RegisterImage& image, std::uint16_t registerNumber)
{
    return static_cast<std::int16_t>(reg(image, registerNumber));
}

// Only values up to 9 are padded: 7 gives "07", while 123 stays "123".
QString twoDigit(unsigned n)
{
    return n <= 9 ? QLatin1Char('0') + QString::number(n) : QString::number(n);
}

// Always five characters: 123 becomes "00123", and 123456 keeps its last five, "23456", because
// rightJustified does not cut.
QString fiveDigit(unsigned n)
{
    const QString text = QString::number(n).rightJustified(5, u'0');
    return text.right(5);
}

// Right-aligns in a fixed column: "12" at width 5 gives "   12", and a longer text keeps its
// rightmost characters, "12345678" giving "45678".
QString right(const QString& text, int width)
{
    return text.size() >= width ? text.right(width) : text.rightJustified(width, u' ');
}

QString right(std::uint16_t value, int width)
{
    return right(QString::number(value), width);
}

QString spaces(int count)
{
    return QString(count, u' ');
}

// Formats through the indicator's own pattern and decimal separator; unlike fitted(), the width is
// whatever the pattern yields.
QString formatted(TValueIndicator& indicator, double value)
{
    indicator.setValue(static_cast<float>(value));
    return indicator.text();
}

// The pattern with its last decimal place dropped ("#0.0" -> "#0").
QString fewerDecimals(const QString& pattern)
{
    const qsizetype point = pattern.indexOf(u'.');
    // A pattern with no decimal point has nothing to drop and comes back unchanged, which is how
    // fitted() knows to give up.
    if (point < 0)
        return pattern;
    QString shorter = pattern;
    shorter.chop(1);
    // When the last decimal goes, the point goes too: "##0.00" becomes "##0.0", but "##0.0"
    // becomes "##0".
    if (shorter.size() == point + 1)
        shorter.chop(1);
    return shorter;
}

// A value right-aligned in a column of `width` characters, of which the first
// `gap` stay blank to part it from the column before. A value too wide loses
// decimals first; one too wide even without them fills the column with "*",
// as an instrument shows an overflow: a digit or sign is never cut off.
QString fitted(TValueIndicator& indicator, double value, int width, int gap = 0)
{
    // Setting the value once lets each retry format indicator.value() with a shorter pattern while
    // the indicator's own pattern stays untouched.
    indicator.setValue(static_cast<float>(value));
    const int room = width - gap;
    QString pattern = indicator.formatStr();
    for (;;) {
        const QString text = TValueIndicator::format(indicator.value(), pattern, indicator.decimalSeparator());
        // Example: width 7 and gap 1 leave room for 6 characters; a 7-character text is retried
        // with one decimal fewer, and a text that fits is padded on the left to the full 7.
        if (text.size() <= room)
            return text.rightJustified(width, u' ');
        const QString shorter = fewerDecimals(pattern);
        if (shorter == pattern)
            return spaces(gap) + QString(room, u'*');
        pattern = shorter;
    }
}

} // namespace

// Each formatter starts with its own fixed pattern; display() later changes only their decimal
// separator.
TDisplayDecode::TDisplayDecode()
    : Ab1(QStringLiteral("#00.0"))
    , ab0(QStringLiteral("##0.00"))
    , ab2(QStringLiteral("#0.0"))
    , ab3(QStringLiteral("0.00"))
    , ab4(QStringLiteral("000000.0"))
    , ab5(QStringLiteral("00000.0"))
    , ab6(QStringLiteral("000000000.0"))
    , ab7(QStringLiteral("000.0"))
    , ab8(QStringLiteral("000000"))
    , ab9(QStringLiteral("00000"))
    , ab_ano(QStringLiteral("00"))
    , ab_mes(QStringLiteral("00"))
    , ab_dia(QStringLiteral("00"))
{
}

std::uint8_t TDisplayDecode::nextPage(std::uint8_t page)
{
    // Wraps forward: 22 gives 1, and any value above 22 also restarts at 1.
    return page >= lastPage ? firstPage : static_cast<std::uint8_t>(page + 1);
}

std::uint8_t TDisplayDecode::previousPage(std::uint8_t page)
{
    // Wraps backward: 1 gives 22, and 0 does too.
    return page <= firstPage ? lastPage : static_cast<std::uint8_t>(page - 1);
}

std::uint16_t TDisplayDecode::workingStatus(std::uint16_t registerNumber) const
{
    // Outside 32501..32509 the answer is 0 rather than a read past the array.
    if (registerNumber < workingFirst || registerNumber >= workingFirst + working.size())
        return 0;
    return working[registerNumber - workingFirst];
}

QString TDisplayDecode::stateText(std::uint16_t stateCode, std::uint16_t coolingSeconds)
{
    if (stateCode == coolingDownState) {
        // The display keeps the minutes in 8 bits, so from 256 minutes on they
        // wrap; the seconds stay the seconds of the minute. Three-digit minutes
        // take one of the spaces, so the line stays 20 columns wide.
        const unsigned minutes = (coolingSeconds / 60u) & 0xFFu;
        const unsigned seconds = coolingSeconds % 60u;
        // For 3725 seconds: minutes 62, seconds 5, giving "Resfriamento" followed by "   62:05",
        // 20 characters in all.
        return QStringLiteral("Resfriamento") + right(twoDigit(minutes) + u':' + twoDigit(seconds), 8);
    }
    // Linear search of the table; a code with no entry, such as 16, yields an empty string, which
    // display() pads to a blank line.
    for (const auto& [code, text] : stateTexts)
        if (code == stateCode)
            return QString::fromLatin1(text);
    return QString();
}

QString TDisplayDecode::maintenanceLine(std::uint16_t hours, std::uint16_t field1, std::uint16_t field2,
                                        std::uint16_t field3)
{
    // Each field is at least two digits and the hours exactly five, so fields below 100 make the
    // line exactly 20 characters.
    return twoDigit(field1) + u'/' + twoDigit(field2) + u'/' + twoDigit(field3) + QStringLiteral(" ou Hr=")
        + fiveDigit(hours);
}

TDisplayLines TDisplayDecode::display(const RegisterImage& image, const StatusCopy& statusCopy,
                                      const TDisplayFlags& flags, std::uint8_t operatingMode, std::uint8_t page,
                                      bool blank, QChar decimalSeparator)
{
    TDisplayLines lines;
    // Refreshed on every call, drawn or not, so the maintenance line and modelCode() follow the
    // newest status; statusCopy[0], register 32500, is skipped.
    for (std::size_t i = 0; i < working.size(); ++i)
        working[i] = statusCopy[i + 1];

    if (flags.liveBlock && flags.passwordAccepted) {
        // Lines are blanked only when the page changes.
        if (page == lastDrawn)
            blank = false;
        // lastDrawn is kept even while the link is closed, so after the link reopens on the same
        // page the lines are not blanked again.
        lastDrawn = page;
        if (flags.linkOpen) {
            lines.blankFirst = blank;
            // Set before drawing so every page, including the overflow retries in fitted(), uses
            // the current separator.
            for (TValueIndicator* indicator : {&Ab1, &ab0, &ab2, &ab3, &ab4, &ab5, &ab6, &ab7, &ab8, &ab9, &ab_ano,
                                               &ab_mes, &ab_dia})
                indicator->setDecimalSeparator(decimalSeparator);
            drawPage(image, operatingMode, page, lines);
            // The display has 20 columns: a shorter line is shown padded with
            // blanks and a longer one cut at the last column, so the lines are
            // handed on exactly as they appear.
            for (std::optional<QString>* line : {&lines.line1, &lines.line2})
                if (*line)
                    **line = (*line)->leftJustified(lineWidth, u' ', true);
        }
    }

    // Filled whether or not a page was drawn.
    lines.maintenanceTitle = QStringLiteral(" Proxima Manutencao ");
    lines.maintenanceLine = maintenanceLine(status(32506), status(32507), status(32508), status(32509));
    return lines;
}

void TDisplayDecode::drawPage(const RegisterImage& image, std::uint8_t operatingMode, std::uint8_t page,
                              TDisplayLines& lines)
{
    // r reads a register as unsigned, s as signed; pages whose quantities can go negative use s.
    const auto r = [&image](std::uint16_t registerNumber) { return reg(image, registerNumber); };
    const auto s = [&image](std::uint16_t registerNumber) { return signedReg(image, registerNumber); };
    // Line 2 of the voltage pages: a frequency, a bar and three voltages.
    const auto voltages = [&](std::uint16_t frequency, std::uint16_t first) {
        // Example: a frequency register of 600 goes through Ab1 as 60.0; the three voltages then
        // take five right-aligned columns each.
        return formatted(Ab1, r(frequency) / 10.0) + u'|' + right(r(first), 5) + right(r(first + 1), 5)
            + right(r(first + 2), 5);
    };
    const auto threePhase = [&](TValueIndicator& indicator, std::uint16_t first, double scale, int w1, int w2,
                                int w3) {
        // The first column has no gap and the next two keep one blank, so with widths 6, 7 and 7
        // the three values fill exactly 20 columns.
        return fitted(indicator, s(first) / scale, w1) + fitted(indicator, s(first + 1) / scale, w2, 1)
            + fitted(indicator, s(first + 2) / scale, w3, 1);
    };

    switch (page) {
    case 1: {
        static const QString modeTexts[] = {QString(), QStringLiteral("Inibido     "),
                                            QStringLiteral("Manual      "), QStringLiteral("Automatico  ")};
        // An operating mode of 0 or any value from 4 up shows no mode text; each text is 12
        // characters, leaving 8 for the time.
        const QString mode = operatingMode < 4 ? modeTexts[operatingMode] : QString();
        const std::uint16_t hours = r(32128);
        const std::uint16_t minutesSeconds = r(32129);
        // Hours come from the high byte of 32128, then the low and high bytes of 32129 follow: a
        // 32129 of 0x1E05 shows as ":05:30".
        lines.line1 = mode + twoDigit(hours >> 8) + u':' + twoDigit(minutesSeconds & 0xFF) + u':'
            + twoDigit(minutesSeconds >> 8);
        lines.line2 = stateText(r(32147), r(32130));
        break;
    }
    case 2:
        lines.line1 = QStringLiteral("V Rede R-S  S-T  T-R");
        lines.line2 = voltages(32148, 32107);
        break;
    case 3:
        lines.line1 = QStringLiteral("V Rede R-N  S-N  T-N");
        lines.line2 = voltages(32148, 32101);
        break;
    case 4:
        lines.line1 = QStringLiteral("V GMG  U-V  V-W  W-U");
        lines.line2 = voltages(32116, 32110);
        break;
    case 5:
        lines.line1 = QStringLiteral("V GMG  U-N  V-N  W-N");
        lines.line2 = voltages(32116, 32104);
        break;
    case 6:
        lines.line1 = QStringLiteral("Carga [L1] [L2] [L3]");
        // Five characters of unit, then three five-column values: 20 in all.
        lines.line2 = QStringLiteral(" [A] ") + right(r(32113), 5) + right(r(32114), 5) + right(r(32115), 5);
        break;
    case 7:
        lines.line1 = QStringLiteral("Potencia Ativa  (kW)");
        lines.line2 = threePhase(ab2, 32135, 10.0, 6, 7, 7);
        break;
    case 8:
        lines.line1 = QStringLiteral("Pot. Reativa  (kVAr)");
        lines.line2 = threePhase(ab2, 32140, 10.0, 6, 7, 7);
        break;
    case 9:
        lines.line1 = QStringLiteral("Fat. Potencia (Cos})");
        // Three six-column values leave two blanks to reach 20.
        lines.line2 = threePhase(ab3, 32143, 100.0, 6, 6, 6) + spaces(2);
        break;
    case 10: {
        // A negative total (reverse power) gives one zero to its sign, so its
        // tenths and sign still fit the column, as the kVAr total does.
        const std::int16_t total = s(32149);
        lines.line1 = QStringLiteral("      kW Total      ");
        lines.line2 = spaces(6) + fitted(total < 0 ? ab5 : ab4, total / 10.0, 8) + spaces(6);
        break;
    }
    case 11: {
        const std::int16_t total = s(32150);
        lines.line1 = QStringLiteral("     kVAr Total     ");
        lines.line2 = spaces(6) + fitted(total < 0 ? ab5 : ab4, total / 10.0, 8) + spaces(6);
        break;
    }
    case 12:
        lines.line1 = QStringLiteral("      FP Total      ");
        // Twelve columns of value and 8 blanks make the 20.
        lines.line2 = right(formatted(ab3, s(32146) / 100.0), 12) + spaces(8);
        break;
    case 13:
        lines.line1 = QStringLiteral("   Energia Ativa    ");
        lines.line2 = spaces(2) + formatted(ab6, r(32139) / 10.0) + QStringLiteral(" kWh      ");
        break;
    case 14:
        lines.line1 = QStringLiteral(" Tensao da Bateria  ");
        lines.line2 = spaces(5) + formatted(Ab1, r(32120) / 10.0) + QStringLiteral(" Volts");
        break;
    case 15: {
        const std::uint16_t speed = r(32117);
        lines.line1 = QStringLiteral("  Rotacao do Motor  ");
        // Above 500 the value gets one more blank of left margin; display() pads whatever remains
        // to 20 columns.
        lines.line2 = spaces(speed > 500 ? 6 : 5) + right(speed, 4) + QStringLiteral(" Rpm  ");
        break;
    }
    case 16:
        lines.line1 = QStringLiteral("  Pressao do Oleo   ");
        lines.line2 = spaces(6) + formatted(ab0, r(32119) / 100.0) + QStringLiteral(" Bar   ");
        break;
    case 17:
        lines.line1 = QStringLiteral("Temperatura da Agua ");
        // Written as the plain number with no padding, so its width varies with the value;
        // display() evens the line out to 20.
        lines.line2 = spaces(8) + QString::number(r(32118)) + QStringLiteral("~C   ");
        break;
    case 18:
        lines.line1 = QStringLiteral("      Consumo       ");
        lines.line2 = spaces(5) + formatted(ab7, r(32119) / 10.0) + QStringLiteral(" l/h      ");
        break;
    case 19: {
        // The meter counts seconds in 32 bits; read unsigned so that no count
        // turns into negative minutes. The display has room for five digits
        // of hours: past 99999 it shows their last five, as the controller does.
        const std::uint32_t total = (std::uint32_t{r(32130)} << 16) | r(32131);
        // Example: a high word of 1 and a low word of 0 are 65536 seconds: 18 hours, 12 minutes,
        // 16 seconds, shown as "00018:12:16".
        const std::uint32_t hours = total / 3600;
        const std::uint32_t rest = total % 3600;
        lines.line1 = QStringLiteral("     Horimetro      ");
        lines.line2 = spaces(4) + fiveDigit(hours) + u':' + twoDigit(rest / 60) + u':' + twoDigit(rest % 60) + spaces(5);
        break;
    }
    case 20:
        lines.line1 = QStringLiteral("Partidas  Acumuladas");
        lines.line2 = spaces(7) + formatted(ab8, r(32132)) + spaces(10);
        break;
    case 21:
        lines.line1 = QStringLiteral(" Proxima Manutencao ");
        lines.line2 = maintenanceLine(status(32506), status(32507), status(32508), status(32509));
        break;
    case 22: {
        // Model and number come from the working status copy, not from the live image, so this
        // page follows the last status copy.
        const std::uint16_t model = status(32501);
        const std::uint16_t number = status(32502);
        const QString serial = formatted(ab9, status(32505));
        // Models below 3 use the first layout, with a leading blank and the serial right after the
        // number; others put a hyphen before the serial.
        lines.line1 = model < 3 ? QStringLiteral(" Serie: R47") + QString::number(number) + serial + u' '
                                : QStringLiteral("Serie: R47S") + QString::number(number) + u'-' + serial;
        QString prefix;
        // The number's range picks the prefix: 101..199, 700..799 and 800..899 each have their
        // own, everything else the generic one.
        if (number >= 101 && number <= 199)
            prefix = QStringLiteral(" SOLVANE-00") + QString::number(model) + u'-';
        else if (number >= 700 && number <= 799)
            prefix = QStringLiteral("  R47Pm-") + QString::number(number) + u'-';
        else if (number >= 800 && number <= 899)
            prefix = QStringLiteral("  R47Pmo") + QString::number(number) + u'-';
        else
            // A model number of no known family: the family name alone, shaped like the others.
            prefix = QStringLiteral("    R47-") + QString::number(number) + u'-';
        const std::uint16_t days = status(32503);
        // The day count is split into 365-day years, then 31-day months of the rest, then the
        // leftover days: 800 gives 2, 2 and 8.
        lines.line2 = prefix + formatted(ab_ano, days / 365) + formatted(ab_mes, (days % 365) / 31)
            + formatted(ab_dia, (days % 365) % 31) + spaces(2);
        break;
    }
    default:
        // Pages outside 1..22 leave both lines as they are.
        break;
    }
}
