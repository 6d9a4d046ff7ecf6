// What each word of a read reply means, by table: the live measurements with
// their scales and signs, the words read two ways, the status block, the
// parameter block through the page's own map, and registers of no known
// meaning shown raw.
#include "diag/RegisterDecode.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

namespace {
// The regional format of a Brazilian desktop, as the panel uses it.
struct BrazilianNumbers {
    // The expected texts below use a comma as the decimal mark, as in 600 at 32116 shown as "60,0
    // Hz". The destructor puts back the C locale so later tests format numbers as before.
    BrazilianNumbers() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    ~BrazilianNumbers() { QLocale::setDefault(QLocale::c()); }
};
} // namespace

// Each case decodes a block that starts at first and checks one register inside it, so a
// register's text can depend on its neighbours. For example, 3725 s at 32131 adds "horímetro
// 00001:02:05" (1 h 2 min 5 s) only when 32130 is read with it.
TEST(RegisterDecode, NamesAndScalesEachKnownRegister)
{
    // Held for the whole test, so every case below decodes under the Brazilian format.
    const BrazilianNumbers numbers;
    struct Case {
        std::uint16_t first;
        std::vector<std::uint16_t> words;
        // Must lie within first .. first + words.size() - 1, since it indexes both the decoded
        // values and words.
        std::uint16_t reg; // the register looked at
        // With an empty name the value is the word raw, in decimal and hex, as 7 gives "7
        // (0x0007)".
        const char* name;  // "" : no known meaning
        const char* value;
    };
    // Signed words are read as two's complement and then scaled: 0xFF38 is -200, times 0.1 gives
    // "-20,0 kW". 0xFFA6 is -90 and gives "-0,90". On 32201 the top bit of 0x80DC marks the value
    // protected and the low bits give 220.
    const Case cases[] = {
        {32101, {220}, 32101, "Tensão da rede R-N", "220 V"},
        {32110, {380, 381, 382}, 32112, "Tensão do gerador W-U", "382 V"},
        {32113, {12}, 32113, "Corrente de carga L1", "12 A"},
        {32116, {600}, 32116, "Frequência do gerador", "60,0 Hz"},
        {32117, {1800}, 32117, "Rotação do motor", "1800 rpm"},
        {32118, {85}, 32118, "Temperatura da água", "85 °C"},
        {32119, {250}, 32119, "Pressão do óleo / consumo", "2,50 bar / 25,0 l/h"},
        {32120, {245}, 32120, "Tensão da bateria", "24,5 V"},
        {32128, {0x0E00, 0x1E05}, 32128, "Relógio: hora (byte alto)", "14 h"},
        {32128, {0x0E00, 0x1E05}, 32129, "Relógio: minutos (byte baixo), segundos (byte alto)", "05 min 30 s"},
        {32130, {0, 3725}, 32131, "Horímetro, palavra baixa", "3725 s; horímetro 00001:02:05"},
        {32131, {3725}, 32131, "Horímetro, palavra baixa", "3725 s"},
        {32133, {0}, 32133, "Palavra dos LEDs", "0x0000: nenhuma lâmpada acesa"},
        {32135, {0xFF38}, 32135, "Potência ativa, fase 1", "-20,0 kW"},
        {32139, {65535}, 32139, "Energia ativa", "6553,5 kWh"},
        {32143, {0xFFA6}, 32143, "Fator de potência, fase 1", "-0,90"},
        {32130, {125, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65}, 32147, "Código de estado",
         "65: Resfriamento 02:05"},
        {32148, {599}, 32148, "Frequência da rede", "59,9 Hz"},
        {32150, {0xFFE7}, 32150, "Potência reativa total", "-2,5 kVAr"},
        {32121, {7}, 32121, "", "7 (0x0007)"},
        {32138, {1}, 32138, "", "1 (0x0001)"},
        {32501, {4}, 32501, "Código do modelo", "4 (R47 Solvane)"},
        {32501, {2}, 32501, "Código do modelo", "2 (R47 Pmo)"},
        {32504, {9}, 32504, "", "9 (0x0009)"},
        {32505, {123}, 32505, "Número de série", "00123"},
        {32506, {150}, 32506, "Horas até a próxima manutenção", "150 h"},
        {32508, {7}, 32508, "Próxima manutenção, campo 2 da data", "07"},
        {32510, {0}, 32510, "Código da senha de parâmetros 1", "0 (sem senha)"},
        {32513, {0xB2C4}, 32513, "Código da senha de comunicação", "0xB2C4"},
        {32201, {220}, 32201, "Configurações da Rede: Tensão mínima", "220"},
        {32201, {0x80DC}, 32201, "Configurações da Rede: Tensão mínima", "220 (protegido)"},
        {32209, {600}, 32209, "Configurações do Gerador: Fequência mínima", "60,0 Hz"},
        {32213, {1}, 32213, "Configurações da Rede: CH Rede", "Disjuntor Tipo 1"},
        {32214, {2}, 32214,
         "Configurações do Gerador: Relação de TC /5 (R47 Pmo) / Configurações do Gerador: CH Grupo (sincronizador)",
         "10/5 / Disjuntor Tipo 2"},
        {32222, {1}, 32222, "Entrada auxiliar 1: Função", "Parada de emergência"},
        {32223, {1}, 32223, "Entrada auxiliar 1: Contato", "Abrir para ativar"},
        {32241, {20}, 32241, "Saída auxiliar 1: Função", "fora da faixa: 20"},
        {32265, {2}, 32265, "Tipo de Motor: Tipo", "Eletrônico J1939 (CAN)"},
    };
    for (const Case& c : cases) {
        // Names the register in any failure, since one case's mistake would otherwise look like
        // any other's.
        SCOPED_TRACE(c.reg);
        const std::vector<TRegisterValue> values = TRegisterDecode::decode(c.first, c.words);
        // Decoding yields exactly one value per word read, numbered from first upward.
        ASSERT_EQ(values.size(), c.words.size());
        EXPECT_EQ(values.front().registerNumber, c.first);
        // The offset picks the checked register, e.g. 32112 - 32110 = 2 gives the third word, 382.
        const TRegisterValue& v = values[c.reg - c.first];
        EXPECT_EQ(v.registerNumber, c.reg);
        EXPECT_EQ(v.word, c.words[c.reg - c.first]);
        EXPECT_EQ(v.name, QString::fromUtf8(c.name));
        // known() must agree with the name: true exactly when the expected name is not empty.
        EXPECT_EQ(v.known(), *c.name != '\0');
        EXPECT_EQ(v.value, QString::fromUtf8(c.value));
    }
}
