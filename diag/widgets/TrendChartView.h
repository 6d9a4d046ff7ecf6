#pragma once
// One chart of the trend view. Over its plot it draws the state changes (a
// dashed line each, and the texts the view placed in it), the spans without
// data (shaded), the cursor (a line, a dot on each trace and, on the lowest
// chart, the time) and the span being dragged for a zoom. The chart itself is
// painted once into a picture whenever any of it changes; the cursor and the
// dragged span are drawn over that picture, so following the mouse repaints
// no series. Mouse gestures are turned into times and handed to the view.
#include <QChartView>
#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class TTrendChartView : public QChartView {
    Q_OBJECT
public:
    // Every chart's plot area starts this far from its left edge, whatever the
    // width of its value labels, so one moment lines up down the stack.
    static constexpr int plotLeft = 84;
    static constexpr int plotRight = 36;  // half of the last time label
    static constexpr int plotTop = 34;    // room for the legend's row
    static constexpr int plotBottom = 30; // room for the time labels
    static constexpr int plotBottomBare = 6; // a chart without them
    // A press and release closer than this is a click, not a dragged span.
    static constexpr int dragThreshold = 4;

    // A state change's text where the view placed it, in this view's coordinates.
    struct TLabel {
        QRectF box;
        QString text;
    };
    // A trace's value under the cursor.
    struct TDot {
        double value = 0;
        QColor colour;
    };

    explicit TTrendChartView(QChart* chart, QWidget* parent = nullptr);

    // The time span the axis covers, and the value span, as set on the chart's axes.
    void setSpans(qint64 startMs, qint64 endMs, double low, double high);
    // The state change lines, the spans without data and this chart's texts.
    void setMarks(std::vector<qint64> lines, std::vector<std::pair<qint64, qint64>> gaps, std::vector<TLabel> labels,
                  bool gapText);
    const std::vector<TLabel>& labels() const { return m_labels; }
    const std::vector<std::pair<qint64, qint64>>& gaps() const { return m_gaps; }
    // Shows or hides the time axis labels; the plot takes their room.
    void setTimeLabels(bool shown);
    bool timeLabels() const { return m_timeLabels; }

    // The cursor at `timeMs` with a dot per value; none hides it.
    void showCursor(std::optional<qint64> timeMs, std::vector<TDot> dots);
    // The span dragged over so far; none hides it.
    void showBand(std::optional<std::pair<qint64, qint64>> span);

    // The plot area in this view's coordinates, and the mapping to and from it.
    QRectF plotRect() const;
    double xOf(qint64 timeMs) const;
    double yOf(double value) const;
    qint64 timeAt(double x) const;

signals:
    void hovered(qint64 timeMs);
    void left();
    void dragging(qint64 fromMs, qint64 toMs);
    // The button went up: any span dragged ends, and one wide enough is selected.
    void dragEnded();
    void selected(qint64 fromMs, qint64 toMs);
    void wheeled(qint64 anchorMs, double notches);
    void resetAsked();
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placePlotArea();
    void drawOverlay(QPainter& painter) const;

    std::vector<qint64> m_lines;
    std::vector<std::pair<qint64, qint64>> m_gaps;
    std::vector<TLabel> m_labels;
    bool m_gapText = false;
    qint64 m_startMs = 0;
    qint64 m_endMs = 1;
    double m_low = 0;
    double m_high = 1;
    bool m_timeLabels = true;
    bool m_sized = false;

    std::optional<qint64> m_cursorMs;
    std::vector<TDot> m_dots;
    std::optional<std::pair<qint64, qint64>> m_band;
    std::optional<double> m_pressX;
    double m_wheelNotches = 0; // fine wheels send parts of a notch

    QPixmap m_picture;
    bool m_pictureStale = true;
};
