#pragma once
// One chart of the trend view with the state changes drawn over its plot area:
// a dashed vertical line at each change and, on the chart that carries them,
// its text in rows so that close changes do not write over each other. A span
// without samples is shaded, so the straight line drawn across it is not
// taken for measured values.
#include <QChartView>
#include <QString>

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

    struct TMark {
        qint64 timeMs = 0;
        QString text;
    };

    explicit TTrendChartView(QChart* chart, QWidget* parent = nullptr);

    // The marks and the spans without data inside [startMs, endMs]; texts only when `withText`.
    void setMarks(std::vector<TMark> marks, std::vector<std::pair<qint64, qint64>> gaps, qint64 startMs,
                  qint64 endMs, bool withText);
    const std::vector<TMark>& marks() const { return m_marks; }
    // Shows or hides the time axis labels; the plot takes their room.
    void setTimeLabels(bool shown);
    bool timeLabels() const { return m_timeLabels; }
    const std::vector<std::pair<qint64, qint64>>& gaps() const { return m_gaps; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    double xOf(const QRectF& plot, qint64 timeMs) const;
    void placePlotArea();

    std::vector<TMark> m_marks;
    std::vector<std::pair<qint64, qint64>> m_gaps;
    qint64 m_startMs = 0;
    qint64 m_endMs = 1;
    bool m_withText = false;
    bool m_timeLabels = true;
    bool m_sized = false;
};
