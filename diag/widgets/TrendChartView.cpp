#include "diag/widgets/TrendChartView.h"

#include <QAbstractAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

TTrendChartView::TTrendChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent)
{
    setRenderHint(QPainter::Antialiasing);
}

void TTrendChartView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    m_sized = true;
    placePlotArea();
}

void TTrendChartView::placePlotArea()
{
    const int bottom = m_timeLabels ? plotBottom : plotBottomBare;
    chart()->setPlotArea(QRectF(QPointF(plotLeft, plotTop), QPointF(width() - plotRight, height() - bottom)));
}

void TTrendChartView::setTimeLabels(bool shown)
{
    m_timeLabels = shown;
    for (QAbstractAxis* axis : chart()->axes(Qt::Horizontal))
        axis->setLabelsVisible(shown);
    // Before its first resize the chart has no size of its own: a plot area
    // set then would lay the legend out in a sliver.
    if (m_sized)
        placePlotArea();
}

void TTrendChartView::setMarks(std::vector<TMark> marks, std::vector<std::pair<qint64, qint64>> gaps,
                               qint64 startMs, qint64 endMs, bool withText)
{
    m_marks = std::move(marks);
    m_gaps = std::move(gaps);
    m_startMs = startMs;
    m_endMs = std::max(endMs, startMs + 1);
    m_withText = withText;
    scene()->update();
}

double TTrendChartView::xOf(const QRectF& plot, qint64 timeMs) const
{
    return plot.left() + plot.width() * static_cast<double>(timeMs - m_startMs) / static_cast<double>(m_endMs - m_startMs);
}

void TTrendChartView::drawForeground(QPainter* painter, const QRectF& rect)
{
    QChartView::drawForeground(painter, rect);
    if (m_marks.empty() && m_gaps.empty())
        return;
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    painter->save();
    painter->setClipRect(plot.adjusted(0, 0, 1, 1));
    QFont font = painter->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    for (const auto& [from, to] : m_gaps) {
        const QRectF band(QPointF(xOf(plot, from), plot.top()), QPointF(xOf(plot, to), plot.bottom()));
        painter->fillRect(band, QBrush(QColor(150, 150, 150, 90), Qt::BDiagPattern));
        if (m_withText && band.width() > metrics.horizontalAdvance(QStringLiteral("sem dados")) + 6) {
            painter->setPen(QColor(90, 90, 90));
            painter->drawText(band.adjusted(0, 0, 0, -4), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("sem dados"));
        }
    }
    const double lineHeight = metrics.height() + 2;
    const int rows = std::max(1, static_cast<int>(plot.height() / lineHeight) - 1);
    std::vector<double> rowEnds; // right edge of the last text in each row
    for (const TMark& mark : m_marks) {
        const double x = xOf(plot, mark.timeMs);
        painter->setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
        painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        if (!m_withText)
            continue;
        const double width = metrics.horizontalAdvance(mark.text) + 6;
        // The text stands right of its line, or left of it near the right edge.
        const double left = x + width <= plot.right() ? x + 2 : x - width - 2;
        std::size_t row = 0;
        while (row < rowEnds.size() && rowEnds[row] > left)
            ++row;
        if (row >= static_cast<std::size_t>(rows))
            continue; // no room left: the line alone marks it
        if (row == rowEnds.size())
            rowEnds.push_back(0);
        rowEnds[row] = left + width + 4;
        const QRectF box(left, plot.top() + 2 + row * lineHeight, width, lineHeight - 2);
        painter->fillRect(box, QColor(255, 255, 255, 170));
        painter->setPen(QColor(40, 40, 40));
        painter->drawText(box, Qt::AlignCenter, mark.text);
    }
    painter->restore();
}
