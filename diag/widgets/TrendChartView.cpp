#include "diag/widgets/TrendChartView.h"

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
    chart()->setPlotArea(QRectF(QPointF(plotLeft, plotTop), QPointF(width() - plotRight, height() - plotBottom)));
}

void TTrendChartView::setMarks(std::vector<TMark> marks, qint64 startMs, qint64 endMs, bool withText)
{
    m_marks = std::move(marks);
    m_startMs = startMs;
    m_endMs = std::max(endMs, startMs + 1);
    m_withText = withText;
    scene()->update();
}

void TTrendChartView::drawForeground(QPainter* painter, const QRectF& rect)
{
    QChartView::drawForeground(painter, rect);
    if (m_marks.empty())
        return;
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    const double span = static_cast<double>(m_endMs - m_startMs);
    painter->save();
    painter->setClipRect(plot.adjusted(0, 0, 1, 1));
    QFont font = painter->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.height() + 2;
    const int rows = std::max(1, static_cast<int>(plot.height() / lineHeight) - 1);
    std::vector<double> rowEnds; // right edge of the last text in each row
    for (const TMark& mark : m_marks) {
        const double x = plot.left() + plot.width() * static_cast<double>(mark.timeMs - m_startMs) / span;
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
        painter->fillRect(box, QColor(255, 255, 255, 220));
        painter->setPen(QColor(40, 40, 40));
        painter->drawText(box, Qt::AlignCenter, mark.text);
    }
    painter->restore();
}
