// The parameter block against a file: which words differ, which are written,
// which are refused and why, and what a read-back must match.
#include "cli/ParameterPlan.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <map>
#include <optional>
#include <stdexcept>

namespace {
const TParameterField& firstOf(TEncoding encoding)
{
    for (const TParameterField& f : TParameterMap::fields())
        if (f.encoding == encoding && f.scope == TModelScope::any && f.lockTarget)
            return f;
    throw std::logic_error("no such field");
}

std::uint16_t unboundRegister()
{
    for (std::uint16_t reg = 32201; reg <= 32265; ++reg) {
        bool bound = false;
        for (const TParameterField& f : TParameterMap::fields())
            bound = bound || f.registerNumber == reg;
        if (!bound)
            return reg;
    }
    return 0;
}

TParameterPlan::TCopy controllerBlock()
{
    TParameterPlan::TCopy copy{};
    for (const TParameterField& f : TParameterMap::fields())
        copy[f.wordIndex()] = static_cast<std::uint16_t>(f.encoding == TEncoding::ratioBy5 ? f.minimum / 5 : f.minimum);
    return copy;
}
} // namespace

TEST(ParameterPlan, WritesOnlyTheChangedWordsAndRefusesWhatMayNotChange)
{
    const TParameterField& number = firstOf(TEncoding::integer);
    const TParameterField& list = firstOf(TEncoding::listIndex);
    const std::uint16_t unbound = unboundRegister();
    ASSERT_NE(unbound, 0);

    TParameterPlan::TCopy controller = controllerBlock();
    controller[list.wordIndex()] |= 0x8000; // protected
    controller[unbound - 32201] = 0x8000 | 7; // an unbound word with a protection mark
    // More marked words nobody changes: 32202 and the last of the block.
    ASSERT_NE(number.wordIndex(), 1);
    controller[1] |= 0x8000;
    controller[64] |= 0x8000;

    struct Case {
        const char* name;
        TAccess access;
        std::map<std::uint16_t, std::uint16_t> fileWords;
        std::map<std::uint16_t, QString> refusals; // register -> words in the refusal
    };
    const auto in = [&](TAccess a) {
        TDecodeInput i;
        i.modelCode = 2;
        i.fullCode = a == TAccess::full ? 0 : 0x1111;
        i.restrictedCode = 0x2222;
        i.masterCode = 0x3333;
        i.enteredCode = a == TAccess::restricted ? 0x2222 : 0;
        return i;
    };
    const auto inRange = static_cast<std::uint16_t>(number.minimum + 1);
    const auto outOfRange = static_cast<std::uint16_t>(number.maximum + 1);
    const auto listItem = static_cast<std::uint16_t>(list.minimum + 1);
    const Case cases[] = {
        {"full, in range", TAccess::full, {{number.registerNumber, inRange}}, {}},
        {"full, protected list item", TAccess::full, {{list.registerNumber, listItem}}, {}},
        {"out of range", TAccess::full, {{number.registerNumber, outOfRange}}, {{number.registerNumber, "outside"}}},
        {"restricted, protected", TAccess::restricted, {{list.registerNumber, listItem}, {number.registerNumber, inRange}},
         {{list.registerNumber, "protected"}}},
        {"read-only", TAccess::readOnly, {{number.registerNumber, inRange}}, {{number.registerNumber, "read-only"}}},
        {"unbound", TAccess::full, {{unbound, 9}}, {{unbound, "no parameter"}}},
    };
    for (const Case& c : cases) {
        TParameterPlan::TCopy file = controller;
        for (const auto& [reg, word] : c.fileWords)
            file[reg - 32201] = word;
        const TParameterPlan::TSetPlan plan = TParameterPlan::plan(controller, file, in(c.access));
        ASSERT_EQ(plan.changes.size(), c.fileWords.size()) << c.name;
        for (const TParameterChange& change : plan.changes) {
            const auto refusal = c.refusals.find(change.registerNumber);
            const int k = change.registerNumber - 32201;
            if (refusal == c.refusals.end()) {
                // A changed parameter is encoded as the window encodes it: no protection bit.
                EXPECT_TRUE(change.refusal.isEmpty()) << c.name << ": " << change.refusal.toStdString();
                EXPECT_EQ(plan.block[k], file[k] & 0x7FFF) << c.name;
                EXPECT_EQ(change.protectionCleared, (controller[k] & 0x8000) != 0) << c.name;
            } else {
                // A refused change leaves the word exactly as read, its mark included.
                EXPECT_TRUE(change.refusal.contains(refusal->second)) << c.name << ": " << change.refusal.toStdString();
                EXPECT_EQ(plan.block[k], controller[k]) << c.name;
                EXPECT_FALSE(change.protectionCleared) << c.name;
            }
        }
        // Every word nobody asked to change leaves exactly as it was read, bit 15 included.
        for (int k = 0; k < 65; ++k) {
            if (!c.fileWords.contains(static_cast<std::uint16_t>(32201 + k))) {
                EXPECT_EQ(plan.block[k], controller[k]) << c.name << ' ' << 32201 + k;
            }
        }
    }
}

// A file whose words carry protection marks of their own, against a controller
// with marks on words the file leaves alone: the marks of the file are never
// written, and no mark of the controller goes unless its parameter changes.
TEST(ParameterPlan, ProtectionMarksChangeOnlyWithTheirOwnParameter)
{
    const TParameterField& number = firstOf(TEncoding::integer);
    const TParameterField& changed = [&]() -> const TParameterField& {
        for (const TParameterField& f : TParameterMap::fields())
            if (f.encoding == TEncoding::integer && f.scope == TModelScope::any && f.lockTarget && &f != &number)
                return f;
        throw std::logic_error("no second field");
    }();
    TParameterPlan::TCopy controller = controllerBlock();
    controller[number.wordIndex()] = static_cast<std::uint16_t>(0x8000 | number.minimum); // unchanged, marked
    controller[changed.wordIndex()] |= 0x8000;                                           // changed, marked
    TParameterPlan::TCopy file = controller;
    file[number.wordIndex()] &= 0x7FFF;                                       // same value, no mark
    file[changed.wordIndex()] = static_cast<std::uint16_t>(changed.minimum + 1); // new value
    // A mark in the file on a word the controller holds unmarked.
    const int plain = 63; // 32264, not marked in controllerBlock()
    ASSERT_EQ(controller[plain] & 0x8000, 0);
    file[plain] |= 0x8000;

    TDecodeInput in;
    in.modelCode = 2;
    const TParameterPlan::TSetPlan plan = TParameterPlan::plan(controller, file, in);
    ASSERT_EQ(plan.changes.size(), 1u);
    EXPECT_EQ(plan.changes[0].registerNumber, changed.registerNumber);
    EXPECT_TRUE(plan.changes[0].protectionCleared);
    EXPECT_EQ(plan.protectionCleared(), 1);
    EXPECT_TRUE(TParameterPlan::describe(plan.changes[0]).contains(QStringLiteral("protection mark cleared")));
    EXPECT_EQ(plan.block[changed.wordIndex()], changed.minimum + 1);
    EXPECT_EQ(plan.block[number.wordIndex()], 0x8000 | number.minimum);
    EXPECT_EQ(plan.block[plain], controller[plain]);
}

TEST(ParameterPlan, ReadBackMustKeepEveryValueAndEveryMarkWritten)
{
    TParameterPlan::TBlock written{};
    written[3] = 12;
    written[40] = 5;
    written[10] = 0x8000 | 30;
    struct Case {
        const char* name;
        std::map<int, std::uint16_t> readWords; // word index -> word read back
        std::vector<std::uint16_t> mismatches;
        std::vector<std::uint16_t> kept;
    };
    const Case cases[] = {
        {"as written", {}, {}, {}},
        {"the controller keeps a lock of its own", {{3, 0x8000 | 12}}, {}, {32204}},
        {"a value not taken", {{40, 6}}, {32241}, {}},
        {"a written mark lost", {{10, 30}}, {32211}, {}},
        {"a marked word with another value", {{10, 0x8000 | 31}}, {32211}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> readBack(written.begin(), written.end());
        for (const auto& [k, word] : c.readWords)
            readBack[static_cast<std::size_t>(k)] = word;
        EXPECT_EQ(TParameterPlan::mismatches(written, readBack), c.mismatches) << c.name;
        EXPECT_EQ(TParameterPlan::marksKept(written, readBack), c.kept) << c.name;
    }
    std::vector<std::uint16_t> shortRead(written.begin(), written.begin() + 60);
    EXPECT_EQ(TParameterPlan::mismatches(written, shortRead).size(), 5u); // 32261..32265 never came
}

// The JSON listing gives a number with its unit where the parameter is a
// number (tenths as hertz, the CT ratio as its primary current, a word out of
// range as it stands), none for lists and choices, and, for a known model,
// only the parameters that model has.
TEST(ParameterPlan, ListingGivesNumbersWithUnitsAndOnlyTheModelsParameters)
{
    TParameterPlan::TCopy copy = controllerBlock();
    const struct {
        const char* control;
        std::uint16_t word;
        std::optional<double> number;
        const char* unit; // nullptr: no unit given
        bool outOfRange;
    } cases[] = {
        {"minrede", 0x8000 | 230, 230, "V", false},
        {"minfreq", 599, 59.9, "Hz", false},
        {"rtc", 40, 200, nullptr, false},
        {"maxcarga", 3000, 3000, "A", true},
        {"pa", 60, 60, "°C", false},
        {"inter_manut", 200, 200, "h", false},
        {"atraso_ea1", 12, 12, "s", false},
        {"tent", 3, 3, "1", false},
        {"resfriamento", 120, 120, nullptr, false},
        {"crd", 1, std::nullopt, nullptr, false},
        {"avisomanut", 1, std::nullopt, nullptr, false},
    };
    for (const auto& c : cases)
        copy[TParameterMap::field(c.control)->wordIndex()] = c.word;

    const auto byControl = [](const QJsonArray& listing) {
        std::map<QString, QJsonObject> out;
        for (const QJsonValue& v : listing)
            out[v[u"control"].toString()] = v.toObject();
        return out;
    };
    const auto all = byControl(TParameterPlan::listing(copy));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        const QJsonObject o = all.at(QString::fromLatin1(c.control));
        EXPECT_EQ(o.contains(u"number"), c.number.has_value());
        if (c.number) {
            EXPECT_DOUBLE_EQ(o[u"number"].toDouble(), *c.number);
        }
        EXPECT_EQ(o.contains(u"unit"), c.unit != nullptr);
        if (c.unit) {
            EXPECT_EQ(o[u"unit"].toString(), QString::fromUtf8(c.unit));
        }
        EXPECT_EQ(o[u"outOfRange"].toBool(), c.outOfRange);
        EXPECT_EQ(o[u"word"].toInt(), c.word & 0x7FFF);
        EXPECT_EQ(o[u"protected"].toBool(), (c.word & 0x8000) != 0);
    }
    // Without a model both meanings of 32214 and input 6 are listed, each with its models.
    EXPECT_EQ(all.at(QStringLiteral("rtc"))[u"models"].toString(), "basic");
    EXPECT_EQ(all.at(QStringLiteral("cgr"))[u"models"].toString(), "synchronising");
    EXPECT_TRUE(all.contains(QStringLiteral("ea6")));
    const auto basic = byControl(TParameterPlan::listing(copy, 2));
    const auto synchronising = byControl(TParameterPlan::listing(copy, 4));
    EXPECT_TRUE(basic.contains(QStringLiteral("rtc")));
    EXPECT_FALSE(basic.contains(QStringLiteral("cgr")));
    EXPECT_FALSE(basic.contains(QStringLiteral("ea6")));
    EXPECT_FALSE(synchronising.contains(QStringLiteral("rtc")));
    EXPECT_TRUE(synchronising.contains(QStringLiteral("cgr")));
    EXPECT_TRUE(synchronising.contains(QStringLiteral("ea6")));
    EXPECT_EQ(basic.size() + 1 + 3, all.size()); // cgr and input 6's three words are the synchronising extras
}
