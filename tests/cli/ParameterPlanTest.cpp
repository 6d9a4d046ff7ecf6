// The parameter block against a file: which words differ, which are written,
// which are refused and why, and what a read-back must match.
#include "cli/ParameterPlan.h"

#include <gtest/gtest.h>

#include <map>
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
    controller[unbound - 32201] = 7;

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
                EXPECT_TRUE(change.refusal.isEmpty()) << c.name << ": " << change.refusal.toStdString();
                EXPECT_EQ(plan.block[k], file[k] & 0x7FFF) << c.name;
            } else {
                EXPECT_TRUE(change.refusal.contains(refusal->second)) << c.name << ": " << change.refusal.toStdString();
                EXPECT_EQ(plan.block[k], controller[k] & 0x7FFF) << c.name;
            }
        }
        // Every word nobody asked to change leaves as it was read.
        for (int k = 0; k < 65; ++k) {
            if (!c.fileWords.contains(static_cast<std::uint16_t>(32201 + k))) {
                EXPECT_EQ(plan.block[k], controller[k] & 0x7FFF) << c.name << ' ' << 32201 + k;
            }
        }
    }
}

TEST(ParameterPlan, ReadBackMismatchesIgnoreTheControllersProtectionBit)
{
    TParameterPlan::TBlock written{};
    written[3] = 12;
    written[40] = 5;
    std::vector<std::uint16_t> readBack(written.begin(), written.end());
    readBack[3] = 0x8000 | 12;
    EXPECT_TRUE(TParameterPlan::mismatches(written, readBack).empty());
    readBack[40] = 6;
    EXPECT_EQ(TParameterPlan::mismatches(written, readBack), std::vector<std::uint16_t>{32241});
    readBack.resize(60);
    EXPECT_EQ(TParameterPlan::mismatches(written, readBack).size(), 6u); // 32241 and 32261..32265
}
