/*
 * Checks how TDisplayDecode turns a register image, a status copy, three readiness flags, an
 * operating mode and a page number into the two 20-column display lines. Every fixture test begins
 * from one controller state that SetUp writes into the two zero-initialised arrays. Tests change
 * single registers with set() or index statusCopy directly, then call show(), which forwards
 * everything to TDisplayDecode::display. decode is one object that lives for the whole test, so
 * the blank-on-page-change and status results depend on which page the previous call drew. The
 * last suite tests the static page stepping, which needs no fixture.
 */
#include "panel/DisplayDecode.h"

#include <gtest/gtest.h>

#include <ostream>

// gtest finds this overload by argument lookup, so a failed comparison prints a QString as quoted
// UTF-8 text instead of raw bytes.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A line as the 20-column display shows it: padded with blanks, cut at the last column.
QString shown(const char* text)
{
    // With truncate set, a longer string is cut to lineWidth and a shorter one is padded. Expected
    // texts in the tables can therefore be written loosely: the 23-character page 13 text is cut
    // to 20 and an empty string becomes 20 blanks.
    return QString::fromLatin1(text).leftJustified(TDisplayDecode::lineWidth, u' ', true);
}

// A controller in automatic mode with the mains feeding the load.
class DisplayDecodeTest : public ::testing::Test {
protected:
    // Every register not listed here stays 0, because image and statusCopy are value-initialised.
    // Several tables below depend on that.
    void SetUp() override
    {
        // Negative readings are stored in two's complement, so -33 becomes 65503 and page 7 shows
        // it as -3.3. Most values carry implied decimals: 125 shows as 12.5 kW, 345 as 3.45 bar,
        // and 65535 in 32139 as 6553.5 kWh. Register 32128 holds the hours in its high byte (0x0E
        // = 14). Register 32129 holds the seconds in its high byte (0x2D = 45) and the minutes in
        // its low byte (5).
        const std::pair<std::uint16_t, std::uint16_t> live[] = {
            {32101, 220}, {32102, 221}, {32103, 219},                     // mains phase voltages
            {32104, 127}, {32105, 128}, {32106, 126},                     // generator phase voltages
            {32107, 380}, {32108, 381}, {32109, 379},                     // mains line voltages
            {32110, 220}, {32111, 221}, {32112, 222},                     // generator line voltages
            {32113, 12},  {32114, 150}, {32115, 1234},                    // currents
            {32116, 601}, {32117, 1800}, {32118, 85}, {32119, 345}, {32120, 245},
            {32128, 0x0E00}, {32129, 0x2D05},                             // 14:05:45
            {32130, 0},   {32131, 3725}, {32132, 4321},
            {32135, 125}, {32136, static_cast<std::uint16_t>(-33)}, {32137, 1000},
            {32139, 65535},
            {32140, 50},  {32141, static_cast<std::uint16_t>(-7)}, {32142, 0},
            {32143, 92},  {32144, static_cast<std::uint16_t>(-87)}, {32145, 100},
            {32146, 95},  {32147, 68}, {32148, 599}, {32149, 1255},
            {32150, static_cast<std::uint16_t>(-25)},
        };
        // The image array starts at register 32100, so set() stores register 32101 at index 1.
        for (auto [registerNumber, value] : live)
            set(registerNumber, value);
        // The status copy starts at register 32500. 32501 is read as the model code, 32502 as the
        // number shown in the serial, 32503 as a day count and 32505 as the serial. 32506 to 32509
        // give the maintenance hours, day, month and year on page 21.
        const std::pair<std::uint16_t, std::uint16_t> status[] = {
            {32501, 2}, {32502, 712}, {32503, 400}, {32505, 123},
            {32506, 250}, {32507, 15}, {32508, 3}, {32509, 27},
        };
        for (auto [registerNumber, value] : status)
            statusCopy[registerNumber - 32500] = value;
    }

    // Registers below 32100 would wrap the index, so callers pass only registers in the image's
    // range.
    void set(std::uint16_t registerNumber, std::uint16_t value) { image[registerNumber - 32100] = value; }

    // blank and separator have defaults, so most tests ask only for a page. A call with the same
    // page twice in a row changes the result, because decode remembers the last drawn page.
    TDisplayLines show(std::uint8_t page, bool blank = true, QChar separator = u'.')
    {
        return decode.display(image, statusCopy, flags, mode, page, blank, separator);
    }

    TDisplayDecode::RegisterImage image{};
    TDisplayDecode::StatusCopy statusCopy{};
    // All three flags must be true before any line is drawn;
    // DrawsNothingUntilLinkPasswordAndLiveValues tries each one false.
    TDisplayFlags flags{true, true, true};
    // Mode 3 gives the "Automatico" prefix on page 1. Mode 1 gives Inibido, mode 2 gives Manual,
    // and modes 0 and 4 give the clock alone.
    std::uint8_t mode = 3;
    TDisplayDecode decode;
};

} // namespace

TEST_F(DisplayDecodeTest, DrawsEveryPage)
{
    struct Case { int page; const char* line1; const char* line2; };
    const Case cases[] = {
        {1, "Automatico  14:05:45", "  Rede Alimentando  "},
        {2, "V Rede R-S  S-T  T-R", "59.9|  380  381  379"},
        {3, "V Rede R-N  S-N  T-N", "59.9|  220  221  219"},
        {4, "V GMG  U-V  V-W  W-U", "60.1|  220  221  222"},
        {5, "V GMG  U-N  V-N  W-N", "60.1|  127  128  126"},
        {6, "Carga [L1] [L2] [L3]", " [A]    12  150 1234"},
        {7, "Potencia Ativa  (kW)", "  12.5   -3.3  100.0"},
        {8, "Pot. Reativa  (kVAr)", "   5.0   -0.7    0.0"},
        {9, "Fat. Potencia (Cos})", "  0.92 -0.87  1.00  "},
        {10, "      kW Total      ", "      000125.5      "},
        {11, "     kVAr Total     ", "      -00002.5      "},
        {12, "      FP Total      ", "        0.95        "},
        {13, "   Energia Ativa    ", "  000006553.5 kWh      "},
        {14, " Tensao da Bateria  ", "     24.5 Volts"},
        {15, "  Rotacao do Motor  ", "      1800 Rpm  "},
        {16, "  Pressao do Oleo   ", "      3.45 Bar   "},
        {17, "Temperatura da Agua ", "        85~C   "},
        {18, "      Consumo       ", "     034.5 l/h      "},
        {19, "     Horimetro      ", "    00001:02:05     "},
        {20, "Partidas  Acumuladas", "       004321          "},
        {21, " Proxima Manutencao ", "15/03/27 ou Hr=00250"},
        {22, " Serie: R4771200123 ", "  R47Pm-712-010104  "},
    };
    for (const Case& c : cases) {
        const TDisplayLines lines = show(static_cast<std::uint8_t>(c.page));
        // ASSERT stops the test here, because the lines below would dereference an empty optional.
        ASSERT_TRUE(lines.line1 && lines.line2) << "page " << c.page;
        EXPECT_EQ(*lines.line1, shown(c.line1)) << "page " << c.page;
        EXPECT_EQ(*lines.line2, shown(c.line2)) << "page " << c.page;
        EXPECT_EQ(lines.line1->size(), 20) << "page " << c.page;
    }
}

TEST_F(DisplayDecodeTest, StateCodeChoosesLineTwoOfPageOne)
{
    struct Case { std::uint16_t code; const char* text; };
    const Case cases[] = {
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
        // No text: line 2 becomes empty.
        {16, ""}, {31, ""}, {53, ""}, {63, ""}, {70, ""}, {65535, ""},
    };
    // Each pass overwrites only the state code. Everything else, including the page and mode,
    // stays as in SetUp, and the same decode object draws page 1 every time.
    for (const Case& c : cases) {
        set(32147, c.code);
        const TDisplayLines lines = show(1);
        ASSERT_TRUE(lines.line2) << c.code;
        EXPECT_EQ(*lines.line2, shown(c.text)) << c.code;
    }
}

TEST_F(DisplayDecodeTest, CoolingDownShowsTheRemainingTime)
{
    set(32147, 65);
    // Code 65 takes the remaining seconds from 32130 and shows them as minutes and seconds: 125 s
    // is 2 min 5 s, which gives "02:05". The expected texts are already 20 characters, so they are
    // compared without shown().
    const std::pair<std::uint16_t, const char*> cases[] = {
        {125, "Resfriamento   02:05"},
        {0, "Resfriamento   00:00"},
        {599, "Resfriamento   09:59"},
        {3600, "Resfriamento   60:00"},
        // Three-digit minutes take a space of their own; the line stays 20 columns.
        {6000, "Resfriamento  100:00"},
        {15299, "Resfriamento  254:59"},
        // The minutes are 8 bits: at 256 they wrap, and the seconds stay below 60.
        {15361, "Resfriamento   00:01"},
        {65535, "Resfriamento   68:15"}, // 1092 min 15 s: 1092 mod 256 = 68
    };
    // 32130 is the same register that the hour meter uses as its high word. Here it counts cooling
    // seconds.
    for (auto [seconds, text] : cases) {
        set(32130, seconds);
        const QString line = show(1).line2.value_or(QString());
        EXPECT_EQ(line, QString::fromLatin1(text)) << seconds;
        EXPECT_EQ(line.size(), 20) << seconds;
    }
}

TEST_F(DisplayDecodeTest, ModeTextPrecedesTheClock)
{
    // Modes 0 and 4 have no text, so the clock moves to column 1.
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, "14:05:45"},
        {1, "Inibido     14:05:45"},
        {2, "Manual      14:05:45"},
        {3, "Automatico  14:05:45"},
        {4, "14:05:45"},
    };
    for (auto [code, text] : cases) {
        mode = code;
        EXPECT_EQ(show(1).line1, shown(text)) << int(code);
    }
    set(32128, 0x0900);
    set(32129, 0x0009);
    // 0x0900 puts 9 in the hour byte. 0x0009 puts 0 seconds in the high byte and 9 minutes in the
    // low byte, which gives 09:09:00.
    mode = 0;
    EXPECT_EQ(show(1).line1, shown("09:09:00"));
}

TEST_F(DisplayDecodeTest, BlanksOnlyWhenThePageChanges)
{
    // The first call on a fresh decode counts as a page change.
    EXPECT_TRUE(show(3).blankFirst);
    const TDisplayLines again = show(3);
    EXPECT_FALSE(again.blankFirst);
    // This line is already 20 columns long, so it matches without shown().
    EXPECT_EQ(again.line2, "59.9|  220  221  219");
    // blank=false suppresses the blanking even on a new page, but the page is still recorded as
    // drawn, as the next line checks.
    EXPECT_FALSE(show(4, false).blankFirst);
    EXPECT_EQ(decode.lastDrawnPage(), 4);
    // Page 5 differs from the recorded page 4, so blanking returns.
    EXPECT_TRUE(show(5).blankFirst);
}

TEST_F(DisplayDecodeTest, DrawsNothingUntilLinkPasswordAndLiveValues)
{
    const TDisplayFlags missing[] = {
        {false, true, true},
        {true, false, true},
        {true, true, false},
        {false, false, false},
    };
    // Each set has at least one flag false, and every one gives the same result: no lines and no
    // blanking.
    for (const TDisplayFlags& f : missing) {
        flags = f;
        // Page 2 is requested, yet the maintenance fields still come from the page 21 status
        // registers.
        const TDisplayLines lines = show(2);
        EXPECT_FALSE(lines.blankFirst);
        EXPECT_FALSE(lines.line1);
        EXPECT_FALSE(lines.line2);
        // The maintenance lines are written whatever the flags.
        EXPECT_EQ(lines.maintenanceTitle, " Proxima Manutencao ");
        EXPECT_EQ(lines.maintenanceLine, "15/03/27 ou Hr=00250");
    }
}

TEST_F(DisplayDecodeTest, PageOutsideTheTableLeavesTheLines)
{
    show(1);
    // These pages are outside 1 to 22. Each still differs from the last drawn page, so blankFirst
    // is set even though no line is produced.
    for (int page : {0, 23, 255}) {
        const TDisplayLines lines = show(static_cast<std::uint8_t>(page));
        EXPECT_TRUE(lines.blankFirst) << page;
        EXPECT_FALSE(lines.line1) << page;
        EXPECT_FALSE(lines.line2) << page;
    }
}

TEST_F(DisplayDecodeTest, WorkingStatusFollowsEveryCall)
{
    // All flags are false, so nothing is drawn, but the status copy is read on every call anyway.
    flags = {};
    statusCopy[1] = 4;
    statusCopy[9] = 31;
    show(1);
    EXPECT_EQ(decode.modelCode(), 4);
    // workingStatus takes a register number and reads statusCopy at that number minus 32500. 32510
    // was never written, so it reads 0.
    EXPECT_EQ(decode.workingStatus(32509), 31);
    EXPECT_EQ(decode.workingStatus(32510), 0);
    statusCopy[1] = 2;
    show(1);
    EXPECT_EQ(decode.modelCode(), 2);
}

TEST_F(DisplayDecodeTest, EngineSpeedGetsOneMoreSpaceAbove500)
{
    set(32117, 500);
    // 500 keeps six leading blanks and 501 gets seven, so the threshold is strictly above 500.
    EXPECT_EQ(show(15).line2, shown("      500 Rpm  "));
    set(32117, 501);
    EXPECT_EQ(show(15).line2, shown("       501 Rpm  "));
}

TEST_F(DisplayDecodeTest, TotalReactivePowerPatternFollowsTheSign)
{
    set(32150, static_cast<std::uint16_t>(-25));
    EXPECT_EQ(show(11).line2, shown("      -00002.5      "));
    set(32150, 25);
    EXPECT_EQ(show(11).line2, shown("      000002.5      "));
    set(32150, static_cast<std::uint16_t>(-32768));
    // The most negative 16-bit value, shown in tenths, still fits the pattern: -32768 becomes
    // -03276.8.
    EXPECT_EQ(show(11).line2, shown("      -03276.8      "));
}

TEST_F(DisplayDecodeTest, HourMeterReadsThirtyTwoBitsOfSeconds)
{
    struct Case { std::uint16_t high; std::uint16_t low; const char* line; };
    const Case cases[] = {
        {0, 3725, "    00001:02:05     "},
        {0, 0, "    00000:00:00     "},
        {5, 0x7E90, "    00100:01:20     "},           // 360080 s
        {0x1575, 0x1BF0, "    99999:00:00     "},         // 359996400 s: the last hour with five digits
        // From 100000 hours on, the last five digits, never a sixth character.
        {0x1575, 0x2A00, "    00000:00:00     "},         // 360000000 s
        {0x8000, 0, "    96523:14:08     "},           // 596523 h: past 2^31 s, still counted up
        {0xFFFF, 0xFFFF, "    93046:28:15     "},       // 1193046 h
    };
    // The seconds are high*65536+low. For example, 3725 s is 1 h 2 min 5 s.
    for (const Case& c : cases) {
        set(32130, c.high);
        set(32131, c.low);
        const QString line = show(19).line2.value_or(QString());
        EXPECT_EQ(line, QString::fromLatin1(c.line)) << c.high << ":" << c.low;
        EXPECT_EQ(line.size(), 20) << c.high << ":" << c.low;
    }
}

TEST_F(DisplayDecodeTest, SerialAndVersionLinesFollowModel)
{
    struct Case { std::uint16_t model; std::uint16_t number; std::uint16_t serial; std::uint16_t days;
                  const char* line1; const char* line2; };
    // The last field is the day count, shown as YYMMDD with 365-day years and 31-day months. 400
    // is 1 year and 35 days, which is 1 month and 4 days, giving 010104. 364 is 11*31+23, giving
    // 001123. Models 3 and 4 use the "R47S" serial with a dash and a 5-digit serial. Model 2 runs
    // the number and serial together.
    const Case cases[] = {
        {2, 712, 123, 0, " Serie: R4771200123 ", "  R47Pm-712-000000  "},
        {2, 850, 7, 365, " Serie: R4785000007 ", "  R47Pmo850-010000  "},
        {4, 150, 45678, 400, "Serie: R47S150-45678", " SOLVANE-004-010104  "},
        {3, 799, 0, 364, "Serie: R47S799-00000", "  R47Pm-799-001123  "},
        // A model number of no known family.
        {2, 500, 1, 31, " Serie: R4750000001 ", "    R47-500-000100  "},
        {2, 0, 0, 0, " Serie: R47000000 ", "    R47-0-000000  "},
    };
    // Only the four status fields are changed between cases. The decode object and the remaining
    // registers carry over.
    for (const Case& c : cases) {
        statusCopy[1] = c.model;
        statusCopy[2] = c.number;
        statusCopy[5] = c.serial;
        statusCopy[3] = c.days;
        const TDisplayLines lines = show(22);
        EXPECT_EQ(lines.line1, shown(c.line1)) << c.model << "/" << c.number;
        EXPECT_EQ(lines.line2, shown(c.line2)) << c.model << "/" << c.number;
    }
}

TEST_F(DisplayDecodeTest, DegreeSignStandsBetweenNumberAndC)
{
    set(32118, 102);
    const QString line = *show(17).line2;
    // The temperature is right-aligned in the same columns as in the default case. A three-digit
    // value starts at index 8, one column left of 85.
    EXPECT_EQ(line.indexOf(QStringLiteral("102~C")), 8);
}

TEST_F(DisplayDecodeTest, NumbersUseTheGivenDecimalSeparator)
{
    EXPECT_EQ(show(2, true, u',').line2, shown("59,9|  380  381  379"));
    EXPECT_EQ(show(9, true, u',').line2, shown("  0,92 -0,87  1,00  "));
    // The separator is a parameter of each call. The next call checks that a comma from an earlier
    // call does not stay in effect.
    EXPECT_EQ(show(16, true, u',').line2, shown("      3,45 Bar   "));
    // Back to a point: no separator sticks to a formatter.
    EXPECT_EQ(show(16, true, u'.').line2, shown("      3.45 Bar   "));
}

TEST(DisplayDecodePages, StepWithWrapAround)
{
    struct Case { int page; int next; int previous; };
    // The pages run from 1 to 22 and wrap at both ends. Page 0 and page 30 both step forward to 1.
    // Stepping back from 30 gives 29, not a wrapped value.
    const Case cases[] = {
        {1, 2, 22}, {2, 3, 1}, {21, 22, 20}, {22, 1, 21}, {0, 1, 22}, {30, 1, 29},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TDisplayDecode::nextPage(static_cast<std::uint8_t>(c.page)), c.next) << c.page;
        EXPECT_EQ(TDisplayDecode::previousPage(static_cast<std::uint8_t>(c.page)), c.previous) << c.page;
    }
}

// A value wider than its column loses decimals, never its sign or a digit, and
// never runs into the next column.
TEST_F(DisplayDecodeTest, WideValuesKeepTheirSignAndColumn)
{
    struct Case {
        int page;
        std::uint16_t first;
        std::int16_t a, b, c;
        const char* line2;
    };
    // Page 7 shows tenths in columns of 6, 7 and 7 characters. -10000 would be "-1000.0", which is
    // seven characters, so the decimal is dropped to keep " -1000". -32768 is rounded to -3277,
    // while -9999 still fits as "-999.9".
    const Case cases[] = {
        {7, 32135, -10000, -10000, -10000, " -1000  -1000  -1000"},
        {7, 32135, -32768, -32768, -32768, " -3277  -3277  -3277"},
        {7, 32135, -9999, -9999, -9999, "-999.9 -999.9 -999.9"},
        {7, 32135, 32767, -10001, 9999, "3276.7  -1000  999.9"},
        {8, 32140, -10000, 0, 10000, " -1000    0.0 1000.0"},
        {9, 32143, -32768, -32768, 10000, "-327.7  -328 100.0  "},
        {10, 32149, -32768, 0, 0, "      -03276.8      "},
        {10, 32149, -1234, 0, 0, "      -00123.4      "},
        {10, 32149, -1, 0, 0, "      -00000.1      "},
        {11, 32150, -1, 0, 0, "      -00000.1      "},
        {11, 32150, -32768, 0, 0, "      -03276.8      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line2);
        set(c.first, static_cast<std::uint16_t>(c.a));
        // Pages 7 to 9 have three values in consecutive registers. Pages 10 and 11 show one total,
        // so only the first register is set.
        if (c.page <= 9) {
            set(c.first + 1, static_cast<std::uint16_t>(c.b));
            set(c.first + 2, static_cast<std::uint16_t>(c.c));
        }
        const TDisplayLines lines = show(static_cast<std::uint8_t>(c.page));
        ASSERT_TRUE(lines.line2);
        // SCOPED_TRACE tags any failure here with the expected line, so a failing case is easy to
        // identify.
        EXPECT_EQ(*lines.line2, shown(c.line2));
    }
}
