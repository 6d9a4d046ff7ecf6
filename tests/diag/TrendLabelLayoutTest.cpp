// Placing the state change texts: never over each other or a drawn line;
// beside their own line; left out when nothing is free.
#include "diag/TrendLabelLayout.h"

#include <gtest/gtest.h>

namespace {

using Trace = QList<QPointF>;

bool overlapsAny(const QRectF& box, const std::vector<std::optional<QRectF>>& placed, std::size_t self)
{
    for (std::size_t j = 0; j < placed.size(); ++j)
        if (j != self && placed[j] && placed[j]->intersects(box))
            return true;
    return false;
}

} // namespace

TEST(TrendLabelLayout, ATraceCrossesABoxOnlyWhereItsLinePasses)
{
    const QRectF box(100, 50, 40, 10); // x 100..140, y 50..60
    struct Case {
        const char* name;
        Trace trace;
        bool crosses;
    };
    const Case cases[] = {
        {"flat through the middle", {{0, 55}, {300, 55}}, true},
        {"flat above", {{0, 40}, {300, 40}}, false},
        {"flat below", {{0, 70}, {300, 70}}, false},
        {"steep, through the box's columns", {{110, 0}, {111, 100}}, true},
        {"a rising line passing under the corner", {{90, 100}, {150, 61}}, false},
        {"a rising line clipping the corner", {{90, 100}, {150, 40}}, true},
        {"a vertical step inside", {{120, 0}, {120, 100}}, true},
        {"ends before the box", {{0, 55}, {99, 55}}, false},
        {"starts after the box", {{141, 55}, {300, 55}}, false},
        {"one point inside", {{120, 55}}, true},
        {"many points, a spike between two", {{0, 80}, {119, 80}, {120, 52}, {121, 80}, {300, 80}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTrendLabelLayout::crosses(c.trace, box), c.crosses) << c.name;
}

TEST(TrendLabelLayout, TextsGoBesideTheirLineClearOfEachOtherAndOfTheTraces)
{
    // Two charts; the upper one crossed by a band of voltages at its top and a
    // line at its bottom, the free space between them.
    const std::vector<QRectF> areas{QRectF(80, 30, 800, 100), QRectF(80, 170, 800, 100)};
    const std::vector<Trace> traces{{{80, 40}, {880, 40}}, {{80, 44}, {400, 48}, {880, 44}}, {{80, 120}, {880, 120}},
                                    {{80, 200}, {880, 200}}};
    std::vector<TTrendLabelLayout::TLabel> labels;
    for (double x : {200.0, 210.0, 215.0, 600.0, 875.0})
        labels.push_back({x, 110, 14});
    const auto placed = TTrendLabelLayout::place(labels, areas, traces);
    ASSERT_EQ(placed.size(), labels.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(placed[i]) << "there is room for all of them";
        const QRectF& box = *placed[i];
        EXPECT_FALSE(overlapsAny(box, placed, i));
        for (const Trace& trace : traces)
            EXPECT_FALSE(TTrendLabelLayout::crosses(trace, box));
        EXPECT_TRUE(areas[0].contains(box) || areas[1].contains(box));
        // Beside its own line, on either side.
        EXPECT_TRUE(std::abs(box.left() - labels[i].x) <= 2.5 || std::abs(box.right() - labels[i].x) <= 2.5);
    }
    // The first text takes the first free row of the upper chart, right of its line.
    EXPECT_EQ(placed[0]->left(), 202);
    EXPECT_GT(placed[0]->top(), 48);
    EXPECT_LT(placed[0]->bottom(), 120);
    // Near the right edge a text stands left of its line.
    EXPECT_EQ(placed[4]->right(), 873);
}

TEST(TrendLabelLayout, ATextWithNoFreePlaceIsLeftOut)
{
    // A chart filled with lines every 10 pixels: no 14-pixel text fits between.
    const std::vector<QRectF> areas{QRectF(0, 0, 400, 100)};
    std::vector<Trace> traces;
    for (double y = 0; y <= 100; y += 10)
        traces.push_back({{0, y}, {400, y}});
    const auto placed = TTrendLabelLayout::place({{100, 60, 14}}, areas, traces);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_FALSE(placed[0]);

    // Without the lines, texts crowd into rows until the chart is full.
    std::vector<TTrendLabelLayout::TLabel> many(30, {100, 60, 14});
    const auto rows = TTrendLabelLayout::place(many, areas, {});
    int shown = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]) {
            ++shown;
            EXPECT_FALSE(overlapsAny(*rows[i], rows, i));
        }
    EXPECT_GE(shown, 6);  // two sides, rows of 16 pixels
    EXPECT_LT(shown, 30);
}
