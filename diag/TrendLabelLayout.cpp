/*
 * Places state-change labels beside their vertical lines without overlapping earlier labels or any
 * trace. place handles the labels in order, and for each one tries every plot area that contains
 * its x and is wide enough. In each area it steps a candidate box down from the top, trying the
 * right side of the line before the left. The first box that free accepts is kept and added to
 * taken, so an earlier label wins the space. free pads the box by margin and rejects it if it
 * meets a taken box or if crosses finds a trace through it.
 */
#include "diag/TrendLabelLayout.h"

#include <algorithm>

bool TTrendLabelLayout::crosses(const QList<QPointF>& trace, const QRectF& box)
{
    if (trace.isEmpty())
        return false;
    // The first point at or right of the box's left edge, and the segment before it.
    auto at = std::lower_bound(trace.begin(), trace.end(), box.left(),
                               [](const QPointF& p, double x) { return p.x() < x; });
    if (at != trace.begin())
        --at;
    // The last point at or left of box.right() is still paired with the next point as b, so a
    // segment that leaves the box on the right is tested.
    for (; at != trace.end() && at->x() <= box.right(); ++at) {
        const QPointF a = *at;
        const auto next = std::next(at);
        // A lone final point can only cross by lying inside the box.
        if (next == trace.end()) {
            if (box.contains(a))
                return true;
            break;
        }
        const QPointF b = *next;
        // The segment's part within the box's columns, and the rows it covers there.
        const double left = std::max(box.left(), a.x());
        const double right = std::min(box.right(), b.x());
        // The segment lies wholly left of the box. This happens for the stepped-back segment.
        if (left > right)
            continue;
        double y1 = a.y(), y2 = b.y();
        // A vertical segment keeps its endpoints as its row range. Example: a = (0,0), b = (10,10)
        // and box columns 4..6 give y1 = 4 and y2 = 6.
        if (b.x() > a.x()) {
            const double slope = (b.y() - a.y()) / (b.x() - a.x());
            y1 = a.y() + slope * (left - a.x());
            y2 = a.y() + slope * (right - a.x());
        }
        if (std::max(y1, y2) >= box.top() && std::min(y1, y2) <= box.bottom())
            return true;
    }
    return false;
}

std::vector<std::optional<QRectF>> TTrendLabelLayout::place(const std::vector<TLabel>& labels,
                                                            const std::vector<QRectF>& areas,
                                                            const std::vector<QList<QPointF>>& traces)
{
    std::vector<std::optional<QRectF>> placed(labels.size());
    std::vector<QRectF> taken;
    const auto free = [&](const QRectF& box) {
        const QRectF clear = box.adjusted(-margin, -margin, margin, margin);
        for (const QRectF& other : taken)
            if (other.intersects(clear))
                return false;
        for (const QList<QPointF>& trace : traces)
            if (crosses(trace, clear))
                return false;
        return true;
    };
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const TLabel& label = labels[i];
        for (const QRectF& area : areas) {
            // Skips areas that do not contain the line's x or are narrower than the label plus a
            // margin on each side.
            if (label.x < area.left() || label.x > area.right() || label.width + 2 * margin > area.width())
                continue;
            // Right of the line where it fits, else left of it.
            const double right = label.x + margin;
            const double left = label.x - margin - label.width;
            const double sides[] = {right, left};
            // The step is half the label's height, but at least 4 px: a 12 px label moves 6 px at
            // a time. The search stops once the box would pass the area's bottom margin.
            for (double y = area.top() + margin; y + label.height <= area.bottom() - margin && !placed[i];
                 y += std::max(4.0, label.height / 2))
                for (const double x : sides) {
                    const QRectF box(x, y, label.width, label.height);
                    // A box must stay within the area's columns, so near an edge only one side may
                    // fit.
                    if (box.left() < area.left() || box.right() > area.right() || !free(box))
                        continue;
                    placed[i] = box;
                    taken.push_back(box);
                    break;
                }
            if (placed[i])
                break;
        }
    }
    return placed;
}
