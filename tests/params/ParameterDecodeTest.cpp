// The access check and the values of the parameter page, straight from the
// parameter copy, without a window.
#include "params/ParameterDecode.h"
#include "params/ParameterEncode.h"
#include "ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using namespace paramtest;

// Passed as the master code in every decode input; under protection it grants full access, like
// the full code.
constexpr std::uint16_t masterCode = 0x3333;

// Builds the decode input for one case. The protection code becomes fullCode and the restricted
// code comes from the test support. Model 2 is the basic, non-synchronising layout unless a case
// passes another.
TDecodeInput input(std::uint16_t entered, std::uint16_t protection = fullCode, std::uint16_t model = 2)
{
    TDecodeInput in;
    in.modelCode = model;
    in.enteredCode = entered;
    in.fullCode = protection;
    in.restrictedCode = restrictedCode;
    in.masterCode = masterCode;
    return in;
}

// Copies the locked names into strings, so a failed comparison prints names rather than pointers.
std::vector<std::string> names(const std::vector<const char*>& v)
{
    return {v.begin(), v.end()};
}

} // namespace

TEST(ParameterDecode, AccessFollowsTheEnteredCode)
{
    struct Case {
        const char* what;
        std::uint16_t protection;
        std::uint16_t entered;
        bool fileLoaded;
        TAccess access;
        std::uint16_t enteredAfter;
    };
    // With protection 0, every code but 0xFFFF gives full access, and 0xFFFF is a cancelled
    // prompt. Under protection, the full and master codes give full access, the restricted code
    // gives restricted, 0 gives read-only, and any other code is refused. A file loaded under the
    // restricted code drops to read-only and resets the entered code to 0.
    const Case cases[] = {
        {"no protection, any code", 0, 0x4567, false, TAccess::full, 0x4567},
        {"no protection, read-only code", 0, 0, false, TAccess::full, 0},
        {"no protection, nothing entered yet", 0, 0xFFFE, false, TAccess::full, 0xFFFE},
        {"full-access code", fullCode, fullCode, false, TAccess::full, fullCode},
        {"master code", fullCode, masterCode, false, TAccess::full, masterCode},
        {"restricted code", fullCode, restrictedCode, false, TAccess::restricted, restrictedCode},
        {"read-only code", fullCode, 0, false, TAccess::readOnly, 0},
        {"a file loaded under the restricted code", fullCode, restrictedCode, true, TAccess::readOnly, 0},
        {"a file loaded under the full code", fullCode, fullCode, true, TAccess::full, fullCode},
        {"wrong code", fullCode, 0x4567, false, TAccess::refused, 0x4567},
        {"cancelled prompt", fullCode, 0xFFFF, false, TAccess::cancelled, 0xFFFF},
        {"cancelled prompt, no protection", 0, 0xFFFF, false, TAccess::cancelled, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case decodes a fresh copy, because the decode clears protection bits in the copy it
        // is given.
        TCopy copy = plausibleCopy();
        TDecodeInput in = input(c.entered, c.protection);
        in.fileLoaded = c.fileLoaded;
        const TDecodeResult r = TParameterDecode::exibir(copy, in);
        EXPECT_EQ(r.access, c.access);
        EXPECT_EQ(r.enteredCode, c.enteredAfter);
        // Only the three levels that open the page fill values; refused and cancelled leave even
        // minrede absent.
        const bool shown = c.access == TAccess::full || c.access == TAccess::restricted || c.access == TAccess::readOnly;
        EXPECT_EQ(r.values["minrede"].present, shown);
    }
}

// Full access clears bit 15 from words 0 to 64, the block a file holds, whether or not a control
// is bound to the word. Word 65 keeps its bit. 0x80DC becomes 0x00DC and shows as 220.
TEST(ParameterDecode, FullAccessClearsEveryProtectionBitOfTheWrittenBlock)
{
    for (std::uint16_t entered : {std::uint16_t{0x4567}, std::uint16_t{0}}) {
        TCopy copy = plausibleCopy();
        copy[word(32201)] = 0x80DC;
        copy[word(32240)] = 0x8005;  // unbound, inside the written block
        copy[word(32266)] = 0x8001;  // beyond the written block
        const TDecodeResult r = TParameterDecode::exibir(copy, input(entered, 0));
        EXPECT_EQ(r.access, TAccess::full);
        EXPECT_EQ(r.values["minrede"].value, 220);
        EXPECT_FALSE(r.values["minrede"].outOfRange);
        EXPECT_TRUE(r.locked.empty());
        EXPECT_EQ(copy[word(32201)], 0x00DC);
        EXPECT_EQ(copy[word(32240)], 0x0005);
        EXPECT_EQ(copy[word(32266)], 0x8001);
    }
}

TEST(ParameterDecode, ReadOnlyClearsTheBitsAndShowsEverything)
{
    TCopy copy = plausibleCopy();
    // Sets bit 15 on every word of the written block, so the read-only decode must clear all 65.
    for (int k = 0; k < 65; ++k)
        copy[k] |= 0x8000;
    const TDecodeResult r = TParameterDecode::exibir(copy, input(0));
    EXPECT_EQ(r.access, TAccess::readOnly);
    EXPECT_TRUE(r.locked.empty()); // the read-only lock is the page's, not per word
    for (int k = 0; k < 65; ++k)
        EXPECT_LT(copy[k], 0x8000) << "word " << k;
    EXPECT_EQ(r.values["mingen"].value, 170);
}

TEST(ParameterDecode, RestrictedAccessLocksTheProtectedControls)
{
    struct Case {
        int reg;
        std::uint16_t model;
        std::vector<std::string> locked;
    };
    // Bit 15 is set on one register per case to see which names the restricted decode reports.
    // Register 32214 locks rtc on model 2 but cgr on model 4. Some input and output words report
    // their group box instead of a single control.
    const Case cases[] = {
        {32204, 2, {"mingen"}},
        {32209, 2, {"minfreq"}},
        {32213, 2, {"crd"}},
        {32214, 2, {"rtc"}},
        {32214, 4, {"cgr"}},
        {32222, 2, {"e1"}},       // the function word locks the whole input
        {32223, 2, {}},           // sense and delay only lose their bit
        {32224, 2, {}},
        {32234, 2, {"e5"}},
        {32237, 4, {"GroupBox5"}}, // input 6 of a synchronising controller
        {32241, 2, {"saida1"}},
        {32245, 2, {"GroupBox9"}}, // output 5 through its group
        {32246, 4, {"GroupBox11"}},
        {32247, 2, {"estrangulador"}},
        {32248, 2, {"sensortemp"}},
        {32256, 2, {"svel"}},
        {32260, 2, {"avisomanut"}},
        {32264, 2, {"delay_nivag"}},
        {32265, 2, {"GroupBox22"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg);
        TCopy copy = plausibleCopy();
        // Kept before the bit is set, so the last check proves the decode cleared bit 15 and
        // nothing else.
        const std::uint16_t plain = copy[word(c.reg)];
        copy[word(c.reg)] |= 0x8000;
        const TDecodeResult r = TParameterDecode::exibir(copy, input(restrictedCode, fullCode, c.model));
        EXPECT_EQ(r.access, TAccess::restricted);
        EXPECT_EQ(names(r.locked), c.locked);
        EXPECT_EQ(copy[word(c.reg)], plain) << "the bit is cleared in the copy";
    }
}

TEST(ParameterDecode, RestrictedAccessKeepsTheBitOfWordsWithoutAControl)
{
    TCopy copy = plausibleCopy();
    // mingen's word 0x80AA decodes to 170 once cleared. The other three words have no control on
    // model 2, since ea6 is absent there, so they keep bit 15.
    copy[word(32204)] = 0x80AA;
    copy[word(32240)] = 0x8003;
    copy[word(32252)] = 0x8004;
    copy[word(32237)] = 0x8005; // input 6 on a basic controller
    const TDecodeResult r = TParameterDecode::exibir(copy, input(restrictedCode, fullCode, 2));
    EXPECT_EQ(r.values["mingen"].value, 170);
    EXPECT_EQ(copy[word(32204)], 0x00AA);
    EXPECT_EQ(copy[word(32240)], 0x8003);
    EXPECT_EQ(copy[word(32252)], 0x8004);
    EXPECT_EQ(copy[word(32237)], 0x8005);
    EXPECT_FALSE(r.values["ea6"].present);
    EXPECT_EQ(names(r.locked), std::vector<std::string>{"mingen"});
}

TEST(ParameterDecode, EncodingsAndModelLayouts)
{
    struct Case {
        const char* control;
        int reg;
        std::uint16_t word;
        std::uint16_t model;
        bool present;
        int value;
        bool outOfRange;
    };
    // Traced rows: rtc shows five times its word, so 40 gives 200, and 1000 gives 5000, clamped to
    // 2500 and marked. minrede 100 clamps up to 170. List, function and engine-type words past
    // their entries give none. Flag and sense words above 1 give 0, marked.
    const Case cases[] = {
        {"rtc", 32214, 40, 2, true, 200, false},
        {"cgr", 32214, 40, 2, false, 0, false},
        {"cgr", 32214, 1, 4, true, 1, false},
        {"rtc", 32214, 1, 4, false, 0, false},
        {"rtc", 32214, 1000, 2, true, 2500, true},  // 5000 clamped to the box
        {"minfreq", 32209, 599, 2, true, 599, false},
        {"maxfreq", 32211, 700, 2, true, 650, true},
        {"minrede", 32201, 100, 2, true, 170, true},
        {"crd", 32213, 2, 2, true, 2, false},
        {"crd", 32213, 3, 2, true, TFieldValue::none, true},
        {"saida3", 32243, 13, 2, true, 13, false},
        {"saida3", 32243, 14, 2, true, TFieldValue::none, true},
        {"avisomanut", 32260, 1, 2, true, 1, false},
        {"avisomanut", 32260, 2, 2, true, 0, true},
        {"ea1", 32222, 9, 2, true, 9, false},
        {"ea1", 32222, 11, 2, true, TFieldValue::none, true},
        {"ativ_ea1", 32223, 1, 2, true, 1, false},
        {"ativ_ea1", 32223, 7, 2, true, 0, true},
        {"ea6", 32237, 5, 4, true, 5, false},
        {"ea6", 32237, 5, 2, false, 0, false},
        {"tmotor", 32265, 3, 2, true, 3, false},
        {"tmotor", 32265, 0, 2, true, TFieldValue::none, true},
    };
    for (const Case& c : cases) {
        // The raw word is kept beside the shown value; the encode tests send it back when the
        // field is untouched.
        SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.word));
        TCopy copy = plausibleCopy();
        copy[word(c.reg)] = c.word;
        const TDecodeResult r = TParameterDecode::exibir(copy, input(0x4567, 0, c.model));
        const TFieldValue& v = r.values[c.control];
        EXPECT_EQ(v.present, c.present);
        // Absent fields hold nothing to compare: model 4 drops rtc, and model 2 drops cgr and ea6.
        if (!c.present)
            continue;
        EXPECT_EQ(v.value, c.value);
        EXPECT_EQ(v.outOfRange, c.outOfRange);
        EXPECT_EQ(v.word, c.word);
    }
}

TEST(ParameterDecode, CancelledPromptDecodesOnlyTheSchedules)
{
    TCopy copy = plausibleCopy();
    copy[word(32204)] = 0x80AA;
    // 259 is 0x0103; the test expects a load-taking weekly start on day 3, with only the 3 written
    // back.
    copy[word(32271)] = 259;
    const TDecodeResult r = TParameterDecode::exibir(copy, input(0xFFFF));
    EXPECT_EQ(r.access, TAccess::cancelled);
    EXPECT_TRUE(r.schedules.weeklyTakesLoad);
    EXPECT_EQ(r.schedules.weeklyDay, 3);
    EXPECT_EQ(copy[word(32271)], 3);
    // A cancelled prompt leaves protection bits as they were.
    EXPECT_EQ(copy[word(32204)], 0x80AA);
}

// Any 80 words: every control gets a value it can hold, and nothing throws.
TEST(ParameterDecode, AnyWordsGiveValuesTheControlsCanHold)
{
    // A fixed seed makes failures repeat; an all-zero and an all-ones copy come before 200 random
    // ones.
    std::mt19937 random(47);
    std::vector<TCopy> copies;
    copies.push_back({});
    TCopy ones;
    ones.fill(0xFFFF);
    copies.push_back(ones);
    for (int i = 0; i < 200; ++i) {
        TCopy c;
        for (auto& w : c)
            w = static_cast<std::uint16_t>(random());
        copies.push_back(c);
    }
    for (const TCopy& original : copies) {
        for (std::uint16_t model : {0, 2, 4}) {
            // Read-only, restricted and a wrong code are tried; a refused decode has no field
            // present, so it only has to return.
            for (std::uint16_t entered : {std::uint16_t{0}, restrictedCode, std::uint16_t{0x4567}}) {
                TCopy copy = original;
                const TDecodeResult r = TParameterDecode::exibir(copy, input(entered, fullCode, model));
                const auto fields = TParameterMap::fields();
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    const TFieldValue& v = r.values.fields[i];
                    if (!v.present)
                        continue;
                    // Lists, input functions and engine type may hold no choice, and none is then
                    // accepted in place of a number in range.
                    const bool canBeEmpty = fields[i].encoding == TEncoding::listIndex ||
                                            fields[i].encoding == TEncoding::function ||
                                            fields[i].encoding == TEncoding::engineType;
                    if (canBeEmpty && v.value == TFieldValue::none)
                        continue;
                    // For flag and sense fields the lower bound checked is 0, whatever the map's
                    // minimum.
                    const int min = fields[i].encoding == TEncoding::flag || fields[i].encoding == TEncoding::sense
                                        ? 0
                                        : fields[i].minimum;
                    EXPECT_GE(v.value, min) << fields[i].control;
                    EXPECT_LE(v.value, fields[i].maximum) << fields[i].control;
                }
            }
        }
    }
}

TEST(ParameterEncode, AnUntouchedPageGivesBackWhatItRead)
{
    std::mt19937 random(2031);
    for (std::uint16_t model : {2, 4}) {
        for (int round = 0; round < 50; ++round) {
            TCopy copy;
            for (auto& w : copy)
                w = static_cast<std::uint16_t>(random() % 3 == 0 ? random() : random() % 700);
            TDecodeResult r = TParameterDecode::exibir(copy, input(0x4567, 0, model));
            // Taken after the decode, which clears protection bits; an untouched page must encode
            // back to this, not to the raw words.
            const TCopy decoded = copy;
            TParameterEncode::enviar(copy, r.values, model);
            EXPECT_EQ(copy, decoded) << "model " << model << " round " << round;
        }
    }
}

TEST(ParameterEncode, ChangedControlsAreEncoded)
{
    struct Case {
        const char* control;
        int reg;
        std::uint16_t model;
        int shown;       // what the control holds after the user's change
        std::uint16_t sent;
    };
    // rtc 1003 becomes 1003 / 5 = 200.6, truncated to 200. A list, engine type or function left at
    // none sends the word as read, the 5 set below. An explicit 0 on ea2 sends 0.
    const Case cases[] = {
        {"rtc", 32214, 2, 1003, 200},   // typed, then divided by 5 and truncated
        {"cgr", 32214, 4, 2, 2},
        {"minfreq", 32209, 2, 599, 599},
        {"saida3", 32243, 2, TFieldValue::none, 5}, // nothing selected: the word as read
        {"tmotor", 32265, 2, TFieldValue::none, 5},
        {"ea2", 32225, 2, TFieldValue::none, 5},
        {"ea2", 32225, 2, 0, 0},
        {"ativ_ea3", 32229, 2, 1, 1},
        {"nivag", 32263, 2, 0, 0},
        {"maxcarga", 32215, 2, 2500, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        TCopy copy = plausibleCopy();
        copy[word(c.reg)] = 5;
        TDecodeResult r = TParameterDecode::exibir(copy, input(0x4567, 0, c.model));
        TFieldValue& v = r.values[c.control];
        v.value = c.shown;
        // Each case marks the field as changed by the user, so the encoder takes the shown value.
        v.touched = true;
        TParameterEncode::enviar(copy, r.values, c.model);
        EXPECT_EQ(copy[word(c.reg)], c.sent);
    }
}

TEST(ParameterEncode, OutOfRangeWordsGoBackUnlessTheUserChangedThem)
{
    TCopy copy = plausibleCopy();
    // 1000 is above minrede's maximum, so it shows as 440 while the read word stays 1000.
    copy[word(32201)] = 1000; // shown as 440
    TDecodeResult r = TParameterDecode::exibir(copy, input(0x4567, 0));
    ASSERT_EQ(r.values["minrede"].value, 440);
    TCopy untouched = copy;
    TParameterEncode::enviar(untouched, r.values, 2);
    EXPECT_EQ(untouched[0], 1000);
    // Once touched, the clamped 440 replaces 1000 in word 0, which is register 32201.
    r.values["minrede"].touched = true;
    TParameterEncode::enviar(copy, r.values, 2);
    EXPECT_EQ(copy[0], 440);
}
