/*
 * Draws one trend chart through a cached picture: paintEvent renders the whole scene, including
 * the state-change lines, gaps and texts from drawForeground, into a pixmap only when the scene or
 * the spans changed or the size differs. It then copies the exposed part and draws the cursor and
 * the dragged band over it on every paint. setSpans keeps the time and value ranges that xOf, yOf
 * and timeAt use to map between times, values and the plot rectangle, which plotRect derives from
 * the widget size and fixed margins. Presses, moves, releases, wheel turns and double clicks
 * become times emitted as signals; the view itself zooms nothing.
 */
#include "diag/widgets/TrendChartView.h"

#include <QAbstractAxis>
#include <QChart>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

TTrendChartView::TTrendChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent)
{
    setRenderHint(QPainter::Antialiasing);
    // Tracking on both the view and its viewport, so moves arrive with no button held and the
    // cursor can follow the mouse.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::CrossCursor);
    // Any change of the chart's items (series, axes, legend) or of what
    // drawForeground draws goes through the scene: the picture is then redrawn.
    connect(scene(), &QGraphicsScene::changed, this, [this] {
        m_pictureStale = true;
        viewport()->update();
    });
}

void TTrendChartView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    m_sized = true;
    // A new size needs a new pixmap and a new plot area; resized lets the owner redraw the data
    // for the new width.
    m_pictureStale = true;
    placePlotArea();
    emit resized();
}

QRectF TTrendChartView::plotRect() const
{
    // In an 800 by 200 view with time labels the plot spans x 84 to 764 and y 34 to 170: 680 by
    // 136 pixels.
    const int bottom = m_timeLabels ? plotBottom : plotBottomBare;
    return QRectF(QPointF(plotLeft, plotTop), QPointF(width() - plotRight, height() - bottom));
}

void TTrendChartView::placePlotArea()
{
    chart()->setPlotArea(plotRect());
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

void TTrendChartView::setSpans(qint64 startMs, qint64 endMs, double low, double high)
{
    m_startMs = startMs;
    // The spans are kept non-empty so xOf and yOf never divide by zero: a start and end of 1000
    // give an end of 1001, and low 5 with high 5 gives high 6.
    m_endMs = std::max(endMs, startMs + 1);
    m_low = low;
    m_high = high > low ? high : low + 1;
    m_pictureStale = true;
}

void TTrendChartView::setMarks(std::vector<qint64> lines, std::vector<std::pair<qint64, qint64>> gaps,
                               std::vector<TLabel> labels, bool gapText)
{
    m_lines = std::move(lines);
    m_gaps = std::move(gaps);
    m_labels = std::move(labels);
    m_gapText = gapText;
    // The marks are part of the cached picture, so they go through the scene rather than a plain
    // viewport update like the cursor's.
    scene()->update();
}

void TTrendChartView::showCursor(std::optional<qint64> timeMs, std::vector<TDot> dots)
{
    // Hiding a cursor already hidden does nothing, so moves away from the plot cost no repaint.
    if (!timeMs && !m_cursorMs)
        return;
    m_cursorMs = timeMs;
    m_dots = std::move(dots);
    viewport()->update();
}

void TTrendChartView::showBand(std::optional<std::pair<qint64, qint64>> span)
{
    if (!span && !m_band)
        return;
    m_band = span;
    viewport()->update();
}

double TTrendChartView::xOf(qint64 timeMs) const
{
    const QRectF plot = plotRect();
    // With the span 0 to 60 000 ms over that 680-pixel plot, 30 000 ms falls at 84 + 340 = 424.
    // Times outside the span map outside the plot.
    return plot.left() + plot.width() * static_cast<double>(timeMs - m_startMs) / static_cast<double>(m_endMs - m_startMs);
}

double TTrendChartView::yOf(double value) const
{
    const QRectF plot = plotRect();
    // Screen y grows downward, so the low end of the value span sits on the plot's bottom edge.
    return plot.bottom() - plot.height() * (value - m_low) / (m_high - m_low);
}

qint64 TTrendChartView::timeAt(double x) const
{
    const QRectF plot = plotRect();
    // Clamped, so a point left of the plot reads as the span's start and one right of it as its
    // end; the width floor of 1 keeps a collapsed plot from dividing by zero. At x 424 in the
    // example above the share is 0.5, giving 30 000 ms.
    const double share = std::clamp((x - plot.left()) / std::max(plot.width(), 1.0), 0.0, 1.0);
    return m_startMs + std::llround(share * static_cast<double>(m_endMs - m_startMs));
}

void TTrendChartView::paintEvent(QPaintEvent* event)
{
    const qreal ratio = viewport()->devicePixelRatioF();
    const QSize size = viewport()->size() * ratio;
    // The pixmap is held in device pixels, so a change of screen ratio changes its size and
    // redraws it as well.
    if (m_pictureStale || m_picture.size() != size) {
        m_picture = QPixmap(size);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::white);
        QPainter painter(&m_picture);
        painter.setRenderHints(renderHints());
        render(&painter, QRectF(QPointF(0, 0), QSizeF(viewport()->size())), viewport()->rect());
        m_pictureStale = false;
    }
    QPainter painter(viewport());
    // Only the exposed rectangle is copied, its source scaled by the ratio into the pixmap's
    // device pixels.
    painter.drawPixmap(event->rect(), m_picture,
                       QRectF(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio));
    drawOverlay(painter);
}

void TTrendChartView::drawOverlay(QPainter& painter) const
{
    if (!m_cursorMs && !m_band)
        return;
    const QRectF plot = plotRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_band) {
        // The band is clamped to the plot, so a drag carried past an edge stops at that edge.
        const double a = std::clamp(xOf(m_band->first), plot.left(), plot.right());
        const double b = std::clamp(xOf(m_band->second), plot.left(), plot.right());
        painter.fillRect(QRectF(QPointF(std::min(a, b), plot.top()), QPointF(std::max(a, b), plot.bottom())),
                         QColor(30, 110, 220, 50));
    }
    if (m_cursorMs) {
        const double x = xOf(*m_cursorMs);
        painter.setPen(QPen(QColor(40, 40, 40), 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        for (const TDot& dot : m_dots) {
            const double y = yOf(dot.value);
            // A value more than a pixel outside the value span gets no dot, as its trace is off
            // the plot.
            if (y < plot.top() - 1 || y > plot.bottom() + 1)
                continue;
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(dot.colour);
            painter.drawEllipse(QPointF(x, y), 4, 4);
        }
        if (m_timeLabels) {
            // The time under the cursor, over the time axis labels.
            const QString text = QDateTime::fromMSecsSinceEpoch(*m_cursorMs).toString(QStringLiteral("HH:mm:ss"));
            QFont font = painter.font();
            font.setPointSizeF(font.pointSizeF() * 0.85);
            painter.setFont(font);
            const QFontMetricsF metrics(font);
            const double w = metrics.horizontalAdvance(text) + 8;
            // The time box is kept within the view's width, so near either edge it shifts instead
            // of being cut off.
            const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w));
            const QRectF box(left, plot.bottom() + 3, w, metrics.height() + 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(40, 40, 40));
            painter.drawRoundedRect(box, 3, 3);
            painter.setPen(Qt::white);
            painter.drawText(box, Qt::AlignCenter, text);
        }
    }
    painter.restore();
}

void TTrendChartView::drawForeground(QPainter* painter, const QRectF& rect)
{
    QChartView::drawForeground(painter, rect);
    if (m_lines.empty() && m_gaps.empty())
        return;
    // The plot area as the chart drew it, in scene coordinates; the clip is one pixel wider and
    // taller so a line on the right or bottom edge still shows.
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    painter->save();
    painter->setClipRect(plot.adjusted(0, 0, 1, 1));
    QFont font = painter->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    for (const auto& [from, to] : m_gaps) {
        const QRectF band(QPointF(xOf(from), plot.top()), QPointF(xOf(to), plot.bottom()));
        painter->fillRect(band, QBrush(QColor(150, 150, 150, 90), Qt::BDiagPattern));
        // A gap's text is written only where the flag asks for it and the hatched band is at least
        // 6 px wider than the text.
        if (m_gapText && band.width() > metrics.horizontalAdvance(QStringLiteral("sem dados")) + 6) {
            painter->setPen(QColor(90, 90, 90));
            painter->drawText(band.adjusted(0, 0, 0, -4), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("sem dados"));
        }
    }
    // Lines are drawn after the gaps so they stay on top, and the texts last, on a mostly opaque
    // white box so no line crosses their words.
    painter->setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
    for (const qint64 line : m_lines) {
        const double x = xOf(line);
        painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    for (const TLabel& label : m_labels) {
        painter->fillRect(label.box, QColor(255, 255, 255, 200));
        painter->setPen(QColor(40, 40, 40));
        painter->drawText(label.box, Qt::AlignCenter, label.text);
    }
    painter->restore();
}

void TTrendChartView::mousePressEvent(QMouseEvent* event)
{
    // Only a left press inside the plot starts a drag; any other press goes to the chart view.
    if (event->button() == Qt::LeftButton && plotRect().contains(event->position())) {
        m_pressX = event->position().x();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void TTrendChartView::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    const qint64 at = timeAt(x);
    // The band appears only once the mouse is dragThreshold pixels from the press.
    if (m_pressX && std::abs(x - *m_pressX) >= dragThreshold)
        emit dragging(timeAt(*m_pressX), at);
    // During a drag the cursor keeps following even outside the plot, its time clamped to the
    // span's ends; otherwise leaving the plot hides it.
    if (plotRect().contains(event->position()) || m_pressX)
        emit hovered(at);
    else
        emit left();
    event->accept();
}

void TTrendChartView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressX) {
        const double from = *m_pressX;
        m_pressX.reset();
        const double x = event->position().x();
        // dragEnded comes on every release that follows a press in the plot, so the band is
        // cleared even after a click; a press at x 100 released at x 102 selects nothing.
        emit dragEnded();
        if (std::abs(x - from) >= dragThreshold)
            emit selected(timeAt(from), timeAt(x));
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void TTrendChartView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Clears any press left pending, so later moves are not taken as a drag.
        m_pressX.reset();
        emit resetAsked();
        event->accept();
        return;
    }
    QChartView::mouseDoubleClickEvent(event);
}

void TTrendChartView::wheelEvent(QWheelEvent* event)
{
    // A notch is 120 units of angleDelta. A fine wheel sending 40 three times accumulates a third,
    // two thirds, then one whole notch, which is emitted and taken off; trunc rounds toward zero,
    // so backward turns work the same with negative counts.
    m_wheelNotches += event->angleDelta().y() / 120.0;
    // Whole notches at a time; a fine wheel's parts add up.
    const double whole = std::trunc(m_wheelNotches);
    if (whole != 0) {
        m_wheelNotches -= whole;
        emit wheeled(timeAt(event->position().x()), whole);
    }
    event->accept();
}

void TTrendChartView::leaveEvent(QEvent* event)
{
    QChartView::leaveEvent(event);
    // While a drag is under way, leaving the view keeps the cursor; the release still ends the
    // drag.
    if (!m_pressX)
        emit left();
}
