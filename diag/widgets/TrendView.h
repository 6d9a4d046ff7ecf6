#pragma once
// The live trends: one chart per unit group (volts, hertz, amperes, rpm, °C,
// battery volts: ranges too far apart to share an axis), stacked over one time
// axis span, the series chosen by check boxes and the controller's state
// changes drawn as labelled vertical lines, spans without data shaded and the
// lines broken there. A cursor follows the mouse over the charts and the
// panel beside them reads its time, state and values. Dragging over a span
// zooms every chart to it, the wheel zooms about the mouse, a double click or
// "Ver tudo" goes back to following the buffer. It only shows the trend buffer;
// it redraws a few times a second at most, however fast the poll stores samples.
#include "diag/TrendSeries.h"
#include "diag/TrendZoom.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QChart;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QTimer;
class QValueAxis;
class TTrendBuffer;
class TTrendChartView;

class TTrendView : public QWidget {
    Q_OBJECT
public:
    // Redraws at most this often: about three times a second.
    static constexpr int refreshIntervalMs = 300;
    // The time axis spans at least this much, so the first samples do not fill it.
    static constexpr qint64 minimumSpanMs = 60 * 1000;
    // Time labels on the axis at most, one per round step.
    static constexpr int maxTimeSteps = 7;
    // Series names a chart's legend row holds in full on a window of the usual width.
    static constexpr int maxLegendEntries = 8;
    // The cursor reads a sample this many pixels away across a gap or past an end.
    static constexpr double snapPixels = 4;

    explicit TTrendView(const TTrendBuffer& buffer, QWidget* parent = nullptr);
    ~TTrendView() override;

    // Runs the buttons' work; the window hands in its error report's guard,
    // so that nothing a handler throws reaches the event loop.
    using TGuard = std::function<void(const std::function<void()>&)>;
    void setGuard(TGuard guard) { m_guard = std::move(guard); }
    // Names the controller in the picture's title, asked at each export
    // ("R47 PMO, porta COM1, endereço 1").
    void setController(std::function<QString()> controller) { m_controller = std::move(controller); }

    // New samples: the view redraws within refreshIntervalMs.
    void samplesChanged();
    // Redraws now from the buffer.
    void refresh();

    // The cursor at `timeMs` (the mouse over a chart), or none: the readout and the charts follow.
    void moveCursor(std::optional<qint64> timeMs);
    // Zooms to a span / by wheel notches about a time / back to the whole buffer.
    void zoomTo(qint64 fromMs, qint64 toMs);
    void zoomWheel(qint64 anchorMs, double notches);
    void zoomReset();
    bool zoomed() const { return m_zoom.zoomed(); }

    // What the view shows, for its tests: whether a series is drawn, its
    // points (its runs one after the other) and runs, the time axis span, the
    // texts of the state marks on it, the placed texts and the drawn lines in
    // the charts' column's pixels, and the cursor's readout.
    bool seriesShown(std::size_t series) const;
    int pointCount(std::size_t series) const;
    QList<QPointF> points(std::size_t series) const;
    std::vector<QList<QPointF>> runs(std::size_t series) const;
    QColor colourOf(std::size_t series) const;
    bool chartShown(TTrendUnit unit) const;
    qint64 axisStartMs() const;
    qint64 axisEndMs() const;
    QStringList shownMarks() const;
    std::vector<std::pair<qint64, qint64>> shownGaps() const;
    std::vector<std::pair<QRectF, QString>> placedLabels() const;
    std::vector<QList<QPointF>> tracePixels() const;
    QString cursorText() const;
    QString valueText(std::size_t series) const;
    // The picture export() writes: the title over the charts.
    QImage picture();
    QString title() const;

    // Asks for a file and writes the buffer's CSV / the charts as a PNG picture.
    void exportCsv();
    void exportPng();
    // Each through TAtomicFile: on failure the old file stays and failed() says why.
    bool writeCsv(const QString& path);
    bool writePng(const QString& path);

signals:
    // A file could not be written; the window reports it.
    void failed(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TGroup {
        TTrendUnit unit;
        QChart* chart = nullptr;
        TTrendChartView* view = nullptr;
        QDateTimeAxis* time = nullptr;
        QValueAxis* values = nullptr;
    };

    static void fitValues(QValueAxis& axis, double low, double high, bool tenths);
    void buildCharts(QWidget* area);
    QWidget* buildChoices();
    void connectGestures(TTrendChartView* view);
    void choiceChanged();
    void redrawSoon();
    TGroup& groupOf(TTrendUnit unit);
    const TGroup& groupOf(TTrendUnit unit) const;
    QLineSeries* runLine(std::size_t series, std::size_t run);
    void placeLabels(qint64 startMs, qint64 endMs);
    void showCursor();
    TTrendZoom::TSpan followSpan() const;
    QString askFile(const char* objectName, const QString& title, const QString& filter, const QString& suffix);
    bool writeFile(const QString& path, const QByteArray& bytes);

    const TTrendBuffer& m_buffer;
    std::array<QCheckBox*, TTrendSeries::count> m_checks{};
    std::array<QLabel*, TTrendSeries::count> m_values{};
    // Each series' runs, one line series each; the first carries the legend.
    std::array<std::vector<QLineSeries*>, TTrendSeries::count> m_lines;
    std::array<std::size_t, TTrendSeries::count> m_runCount{};
    std::vector<TGroup> m_groups;
    QWidget* m_charts = nullptr;
    QLabel* m_cursorText = nullptr;
    QPushButton* m_zoomReset = nullptr;
    QTimer* m_refresh = nullptr;
    std::uint64_t m_drawnRevision = ~std::uint64_t{0};
    TTrendZoom m_zoom;
    TTrendZoom::TAxis m_axis;
    std::optional<qint64> m_cursorMs;
    std::vector<std::pair<QRectF, QString>> m_placed;
    std::vector<QList<QPointF>> m_tracePixels;
    TGuard m_guard = [](const std::function<void()>& work) { work(); };
    std::function<QString()> m_controller;
};
