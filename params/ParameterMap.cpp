/*
 * Holds the parameter map: one table row per control, built by small helpers, plus the captions of
 * the group boxes and the names of the input, engine and output widgets. Lookups search the tables
 * by name and hand out pointers into static data, so callers may keep them for the whole run. The
 * names of the auxiliary input buttons are built once in TInputNames, and the marking rows are
 * derived from the field table on first use and then cached. Each auxiliary input takes three
 * consecutive registers from 32222 (function, sense and delay), so input 6 ends at 32239.
 */
#include "params/ParameterMap.h"

#include <cstring>

namespace {

using E = TEncoding;
using S = TModelScope;

// The item index is the word: 0 is Contator Mag. and 2 is Disjuntor Tipo 2. crd and cgr share this
// list.
constexpr const char* breakerItems[] = {"Contator Mag.", "Disjuntor Tipo 1", "Disjuntor Tipo 2"};
constexpr const char* speedSensorItems[] = {"Frequência do gerador", "Pickup magnético"};
constexpr const char* temperatureSensorItems[] = {"Desativado", "PT-100"};
// There are fourteen items, so an output list accepts words 0..13.
constexpr const char* outputItems[] = {
    "Desativado", "Estrangulador", "Pré-aquecimento de vela", "Partida", "Válvula de combustivel",
    "Pré-aquecedor", "Modo \"Inibido\"", "Grupo em \"Manual\"", "Grupo em \"Automático\"", "Alarme sonoro",
    "Relé liga/desl CRD", "Relé liga/desl CGR", "Banco de capacitores", "Marcha Lenta",
};

// 'unit' is the unit the controller's map gives the number in; nullptr where it gives none.
constexpr TParameterField spin(const char* control, std::uint16_t reg, int min, int max, const char* caption,
                               const char* text, const char* group, const char* unit, int step = 1)
{
    // A spin locks itself: its lockTarget is its own control name, with scope any, no input and no
    // list items.
    return {control, reg, E::integer, min, max, step, caption, text, group, S::any, 0, control, {}, unit};
}

constexpr TParameterField tenths(const char* control, std::uint16_t reg, int min, int max, const char* caption,
                                 const char* text, const char* group)
{
    // The range is in tenths, so minfreq 450..620 is 45.0..62.0 Hz; the unit is always Hz.
    return {control, reg, E::tenths, min, max, 1, caption, text, group, S::any, 0, control, {}, "Hz"};
}

template <std::size_t N>
constexpr TParameterField list(const char* control, std::uint16_t reg, const char* caption, const char* text,
                               const char* group, const char* const (&items)[N], S scope = S::any,
                               const char* lock = nullptr)
{
    // The range follows the item count, so three breaker items give 0..2. lock names another
    // target, as saida5 and saida6 name their group box; otherwise the list locks itself.
    return {control, reg, E::listIndex, 0, static_cast<int>(N) - 1, 1, caption, text, group, scope, 0,
            lock ? lock : control, std::span<const char* const>(items), nullptr};
}

// Function, contact sense and delay of auxiliary input n. Under restricted
// access a protected function word locks the whole input; the sense and delay
// words only lose their protection bit.
#define R47_INPUT(n, group, label, scope)                                                                        \
    TParameterField{"ea" #n, 32222 + 3 * (n - 1), E::function, 0, 10, 1, nullptr, nullptr, group, scope, n,      \
                    group, {}, nullptr},                                                                         \
        TParameterField{"ativ_ea" #n, 32223 + 3 * (n - 1), E::sense, 0, 1, 1, nullptr, nullptr, group, scope, n,   \
                        nullptr, {}, nullptr},                                                                   \
        TParameterField{"atraso_ea" #n, 32224 + 3 * (n - 1), E::integer, 0, 60, 1, label, "Delay (segs)", group,  \
                        scope, n, nullptr, {}, "s"}

// Outputs 5 and 6 exist on every controller but the basic panel disables their
// lists, so a protected one is locked through its group box instead.
const TParameterField fieldTable[] = {
    spin("minrede", 32201, 170, 440, "p1", "Tensão mínima", "GroupBox3", "V"),
    spin("maxrede", 32202, 222, 520, "p2", "Tensão máxima", "GroupBox3", "V"),
    spin("confirmacao", 32203, 2, 120, "p3", "Delay Liga CRD (s)", "GroupBox3", "s"),
    spin("mingen", 32204, 170, 440, "p4", "Tensão mínima", "GroupBox1", "V"),
    spin("tmingen", 32205, 1, 60, "p5", "Delay Subtensão (s)", "GroupBox1", "s"),
    spin("maxgen", 32206, 222, 520, "p6", "Tensão máxima", "GroupBox1", "V"),
    spin("tmaxgen", 32207, 2, 60, "p7", "Delay Sobretensão (s)", "GroupBox1", "s"),
    spin("aquecimento", 32208, 1, 120, "p8", "Delay Liga CGR (s)", "GroupBox1", "s"),
    tenths("minfreq", 32209, 450, 620, "p9", "Fequência mínima", "GroupBox1"),
    spin("tminfreq", 32210, 2, 120, "p10", "Delay Freq. Baixa (s)", "GroupBox1", "s"),
    tenths("maxfreq", 32211, 510, 650, "p11", "Fequência máxima", "GroupBox1"),
    spin("tmaxfreq", 32212, 2, 120, "p12", "Delay Freq. Alta (s)", "GroupBox1", "s"),
    list("crd", 32213, "_crd", "CH Rede", "GroupBox3", breakerItems),
    TParameterField{"rtc", 32214, E::ratioBy5, 10, 2500, 5, "p14", "Relação de TC /5", "GroupBox1", S::basic, 0,
                    "rtc", {}, nullptr},
    list("cgr", 32214, "_cgr", "CH Grupo", "GroupBox1", breakerItems, S::synchronising),
    spin("maxcarga", 32215, 30, 2500, "p15", "Carga máxima (A)", "GroupBox1", "A", 10),
    spin("tsc", 32216, 5, 60, "p16", "Delay Sobrecarga (s)", "GroupBox1", "s"),
    spin("espera", 32217, 1, 60, "p17", "Espera para Partir (s)", "GroupBox4", "s"),
    spin("tent", 32218, 1, 6, "p18", "Tent. de Partida", "GroupBox4", "1"),
    spin("tpartida", 32219, 1, 10, "p19", "Tempo de Partida (s)", "GroupBox4", "s"),
    spin("int_pt", 32220, 5, 15, "p20", "Intervalo (s)", "GroupBox4", "s"),
    spin("resfriamento", 32221, 30, 600, "p21", "Tempo de resfriamento", "GroupBox21", nullptr),
    R47_INPUT(1, "e1", "Label6", S::any),
    R47_INPUT(2, "e2", "Label7", S::any),
    R47_INPUT(3, "e3", "Label8", S::any),
    R47_INPUT(4, "e4", "Label9", S::any),
    R47_INPUT(5, "e5", "Label10", S::any),
    R47_INPUT(6, "GroupBox5", "_ea6", S::synchronising),
    list("saida1", 32241, nullptr, nullptr, "GroupBox19", outputItems),
    list("saida2", 32242, nullptr, nullptr, "GroupBox13", outputItems),
    list("saida3", 32243, nullptr, nullptr, "GroupBox14", outputItems),
    list("saida4", 32244, nullptr, nullptr, "GroupBox15", outputItems),
    list("saida5", 32245, nullptr, nullptr, "GroupBox9", outputItems, S::any, "GroupBox9"),
    list("saida6", 32246, nullptr, nullptr, "GroupBox11", outputItems, S::any, "GroupBox11"),
    spin("estrangulador", 32247, 10, 120, "est2", "Tempo Estrangulador", "motor", nullptr),
    list("sensortemp", 32248, nullptr, nullptr, "GroupBox17", temperatureSensorItems),
    spin("pa", 32249, 40, 75, "par43a", "Temp. pré-aquec (°C)", "GroupBox17", "°C"),
    spin("maxtemp", 32250, 80, 120, "par44a", "Temp. máxima (°C)", "GroupBox17", "°C"),
    spin("Atraso_temp", 32251, 1, 120, "Label17", "Delay Temp. alta (s)", "GroupBox17", "s"),
    list("svel", 32256, nullptr, nullptr, "GroupBox2", speedSensorItems),
    spin("dentes", 32257, 40, 250, "par46a", "Dentes cremalheira", "GroupBox2", "1"),
    spin("rpm_pt", 32258, 200, 1500, "par47a", "Rpm corte partida", "GroupBox2", "rpm"),
    spin("maxvel", 32259, 300, 2200, "Label18", "Velocidade máxima", "GroupBox2", "rpm"),
    TParameterField{"avisomanut", 32260, E::flag, 0, 1, 1, "_avisomanut", "Avisar quando vencer", "GroupBox25",
                    S::any, 0, "avisomanut", {}, nullptr},
    spin("inter_manut", 32261, 150, 300, "Label136", "Intervalo  (hs)", "GroupBox25", "h"),
    spin("Delay_protec", 32262, 10, 120, "Label113", "Delay supervisão (s)", "GroupBox20", "s"),
    TParameterField{"nivag", 32263, E::flag, 0, 1, 1, "_nivag", "Sensor de Nivel Habilitado", "GroupBox18", S::any,
                    0, "nivag", {}, nullptr},
    spin("delay_nivag", 32264, 1, 120, "Label19", "Delay nível baixo (s)", "GroupBox18", "s"),
    TParameterField{"tmotor", 32265, E::engineType, 1, 3, 1, nullptr, nullptr, "GroupBox22", S::any, 0,
                    "GroupBox22", {}, nullptr},
};
#undef R47_INPUT

// Captions of the group boxes, by objectName; groupCaption searches this table.
const TParameterGroup groupTable[] = {
    {"GroupBox3", " Configurações da Rede "},
    {"GroupBox1", " Configurações do Gerador "},
    {"GroupBox2", "Sensor de velocidade "},
    {"GroupBox4", " Config. do Motor "},
    {"GroupBox21", " Pré-resfriamento do motor "},
    {"motor", ""},
    {"e1", " Entrada auxiliar 1 "},
    {"e2", " Entrada auxiliar 2 "},
    {"e3", " Entrada auxiliar 3 "},
    {"e4", " Entrada auxiliar 4 "},
    {"e5", " Entrada auxiliar 5 "},
    {"GroupBox5", " Entrada auxiliar 6 "},
    {"GroupBox19", " Saída auxiliar 1 "},
    {"GroupBox13", " Saída auxiliar 2 "},
    {"GroupBox14", " Saída auxiliar 3 "},
    {"GroupBox15", " Saída auxiliar 4 "},
    {"GroupBox9", " Saída auxiliar 5 "},
    {"GroupBox11", " Saída auxiliar 6 "},
    {"GroupBox17", " Sensor de temperatura "},
    {"GroupBox25", " Manutenção preventiva "},
    {"GroupBox20", " Supervisâo de Falhas "},
    {"GroupBox18", " Sensor de nível de água "},
    {"GroupBox22", " Tipo de Motor  "},
};

// Indexed by function value 0..10, the same value the ea function rows hold.
constexpr const char* functionCaptions[] = {
    "Desativada", "Parada de emergência", "Defeito no carregador", "Baixo nível de combust.",
    "Falha no arrefecimento", "Reset remoto", "Partida remota com carga", "Partida condicionada",
    "Inibir horário de ponta", "Pressostato", "Termostato",
};

// Names are built once and kept for the whole run: the tables hand out plain pointers.
struct TInputNames {
    // Function button names by input and value; eight chars fit the four-letter name and its
    // terminator.
    std::array<std::array<std::array<char, 8>, 11>, 6> function{};
    // Index 0 is the open-to-activate button and index 1 the close-to-activate one.
    std::array<std::array<std::array<char, 12>, 2>, 6> sense{};
    std::array<std::array<char, 12>, 6> delay{};
    TInputNames()
    {
        // Value 10 takes the letter a so that each name keeps one character per value; input 2
        // value 10 is ea2a, and value 3 is ea23.
        constexpr char digits[] = "0123456789a";
        for (int n = 1; n <= 6; ++n) {
            for (int v = 0; v < 11; ++v) {
                auto& name = function[n - 1][v];
                name = {'e', 'a', static_cast<char>('0' + n), digits[v], 0};
            }
            for (int s = 0; s < 2; ++s) {
                auto& name = sense[n - 1][s];
                // Input 3, for example, gives ativ_ea30 and ativ_ea31: the sense control name plus
                // the button digit.
                name = {'a', 't', 'i', 'v', '_', 'e', 'a', static_cast<char>('0' + n), static_cast<char>('0' + s), 0};
            }
            // atraso_ea plus the input digit, the same name the delay row of R47_INPUT uses.
            delay[n - 1] = {'a', 't', 'r', 'a', 's', 'o', '_', 'e', 'a', static_cast<char>('0' + n), 0};
        }
    }
};

const TInputNames& inputNames()
{
    // Built on the first call and kept until exit, so the pointers that functionButton,
    // senseButton and delayBox return stay valid.
    static const TInputNames names;
    return names;
}

// One row per field that has a lock target, listing the caption elements that belong to it; sense
// and delay rows have no lock target and are skipped.
std::vector<TMarkingRow> buildMarkingRows()
{
    std::vector<TMarkingRow> rows;
    for (const TParameterField& f : fieldTable) {
        if (!f.lockTarget)
            continue;
        TMarkingRow row{f.lockTarget, {}};
        // An input's function word locks the whole input, so its row lists the function buttons,
        // the delay label and both sense buttons.
        if (f.encoding == TEncoding::function) {
            for (int v = 0; v < TParameterMap::functionCount; ++v)
                row.captions.push_back(TParameterMap::functionButton(f.input, v));
            row.captions.push_back(TParameterMap::delayLabel(f.input));
            row.captions.push_back(TParameterMap::senseButton(f.input, true));
            row.captions.push_back(TParameterMap::senseButton(f.input, false));
        } else if (f.encoding == TEncoding::engineType) {
            for (int v = 1; v <= 3; ++v)
                row.captions.push_back(TParameterMap::engineButton(v));
        } else if (f.caption) {
            row.captions.push_back(f.caption);
        } else if (f.encoding == TEncoding::listIndex && std::strncmp(f.control, "saida", 5) == 0) {
            row.captions.push_back(f.group); // an output list is named by its group's caption
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

// The span covers the whole table, with rows for either model alike; callers filter with
// appliesTo.
std::span<const TParameterField> TParameterMap::fields()
{
    return fieldTable;
}

const TParameterField* TParameterMap::field(const char* control)
{
    const int i = fieldIndex(control);
    // nullptr when no row has this control name.
    return i < 0 ? nullptr : &fieldTable[i];
}

// Linear search by exact name: the first match wins, and -1 means no row. The index follows table
// order, which TPageValues uses to address its fields vector.
int TParameterMap::fieldIndex(const char* control)
{
    for (std::size_t i = 0; i < std::size(fieldTable); ++i)
        if (std::strcmp(fieldTable[i].control, control) == 0)
            return static_cast<int>(i);
    return -1;
}

std::span<const TParameterGroup> TParameterMap::groups()
{
    return groupTable;
}

// nullptr for a name not in the group table.
const char* TParameterMap::groupCaption(const char* name)
{
    for (const TParameterGroup& g : groupTable)
        if (std::strcmp(g.name, name) == 0)
            return g.caption;
    return nullptr;
}

const std::vector<TMarkingRow>& TParameterMap::markingRows()
{
    // Built on first use from the field table and kept for the whole run.
    static const std::vector<TMarkingRow> rows = buildMarkingRows();
    return rows;
}

std::span<const char* const> TParameterMap::uncaptionedLocks()
{
    // The two lock targets whose marking rows have no caption.
    static constexpr const char* names[] = {"svel", "sensortemp"};
    return names;
}

// input must be 1..6; the names are the group boxes of the R47_INPUT rows.
const char* TParameterMap::inputGroup(int input)
{
    static constexpr const char* names[] = {"e1", "e2", "e3", "e4", "e5", "GroupBox5"};
    return names[input - 1];
}

// input 1..6 and value 0..10, unchecked.
const char* TParameterMap::functionButton(int input, int value)
{
    return inputNames().function[input - 1][value].data();
}

const char* TParameterMap::senseButton(int input, bool open)
{
    // open gives the button ending in 0, and closed the one ending in 1.
    return inputNames().sense[input - 1][open ? 0 : 1].data();
}

const char* TParameterMap::delayLabel(int input)
{
    // The delay caption of each input, as R47_INPUT passes it; input 6 uses _ea6.
    static constexpr const char* names[] = {"Label6", "Label7", "Label8", "Label9", "Label10", "_ea6"};
    return names[input - 1];
}

// The delay spin box of an input, whose name matches its delay row's control.
const char* TParameterMap::delayBox(int input)
{
    return inputNames().delay[input - 1].data();
}

const char* TParameterMap::functionCaption(int value)
{
    // value 0..10 indexes functionCaptions directly, unchecked.
    return functionCaptions[value];
}

const char* TParameterMap::engineButton(int value)
{
    // value 1..3, the range of the tmotor row; tmotor1 is value 1.
    static constexpr const char* names[] = {"tmotor1", "tmotor2", "tmotor3"};
    return names[value - 1];
}

const char* TParameterMap::engineCaption(int value)
{
    // value 1..3, as for engineButton.
    static constexpr const char* names[] = {"Convencional", "Eletrônico J1939 (CAN)", "Scania J1939 (CAN)"};
    return names[value - 1];
}

const char* TParameterMap::outputGroup(int output)
{
    // Output n's group box, the same group its saida row names; output 5 is GroupBox9.
    static constexpr const char* names[] = {"GroupBox19", "GroupBox13", "GroupBox14",
                                            "GroupBox15", "GroupBox9",  "GroupBox11"};
    return names[output - 1];
}
