#pragma once
// Where the state change texts go on the stacked trend charts: each beside its
// vertical line, in the first place, from the top chart down and each chart
// from its top down, that overlaps neither a text placed before it nor any
// drawn line. (Another change's dashed line may run under a text: changes a
// few seconds apart would otherwise leave the texts between them out.) A text with no such place is left out (its dashed line still
// marks the change, and the cursor readout names the state). All in one
// coordinate system: the charts' column, in pixels.
#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

class TTrendLabelLayout {
public:
    struct TLabel {
        double x = 0; // the change's line
        double width = 0;
        double height = 0;
    };
    // Clear space kept between a text and its line, another text or a trace.
    static constexpr double margin = 2;

    // The place of each label, or none. `areas` are the plot areas, top to
    // bottom; `traces` the lines drawn in them, each with x never decreasing.
    static std::vector<std::optional<QRectF>> place(const std::vector<TLabel>& labels,
                                                    const std::vector<QRectF>& areas,
                                                    const std::vector<QList<QPointF>>& traces);

    // Whether the polyline `trace` (x never decreasing) passes through `box`.
    static bool crosses(const QList<QPointF>& trace, const QRectF& box);
};
