/*
 * Builds the trend window: a side panel with a check box and value readout per series, grouped by
 * unit, plus zoom and export buttons, and a column with one chart per unit. refresh takes the
 * zoom's span (or the followed span ending at the newest sample), thins each checked series into
 * runs through TTrendLine, gives every run its own line series, fits both axes, then places the
 * state-change texts and updates the cursor readout. refresh does nothing while the buffer
 * revision equals m_drawnRevision; a change of choice, zoom or size sets that to all ones to force
 * a redraw, and new samples only start a single-shot timer, so a burst of them costs one refresh.
 * Exports write CSV or a titled PNG of the charts through TAtomicFile and report failure through
 * failed.
 */
#include "diag/widgets/TrendView.h"

#include "diag/TrendBuffer.h"
#include "diag/TrendCursor.h"
#include "diag/TrendLabelLayout.h"
#include "diag/TrendLine.h"
#include "diag/TrendPalette.h"
#include "diag/TrendTitle.h"
#include "diag/widgets/TrendChartView.h"
#include "files/AtomicFile.h"

#include <QBuffer>
#include <QChart>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The order of the charts, top to bottom, and of the unit boxes in the panel; both builders walk
// it, and groupOf can find only the units listed here.
constexpr TTrendUnit unitOrder[] = {TTrendUnit::volts, TTrendUnit::hertz, TTrendUnit::amperes,
                                    TTrendUnit::rpm, TTrendUnit::celsius, TTrendUnit::battery};

// Shown when the view first opens: each phase-neutral voltage, both
// frequencies, the currents and one line per engine value. The line voltages
// only repeat the phase voltages' story and crowd the volts chart.
bool shownAtFirst(const TTrendSeriesInfo& series)
{
    // Compared as Latin-1 against the series key; only these six keys start unchecked.
    const QLatin1String key(series.key);
    return !(key == QLatin1String("mainsRS") || key == QLatin1String("mainsST") || key == QLatin1String("mainsTR")
             || key == QLatin1String("generatorUV") || key == QLatin1String("generatorVW")
             || key == QLatin1String("generatorWU"));
}

// Used only for the charts' object names; a unit not listed gives an empty key.
QString unitKey(TTrendUnit unit)
{
    switch (unit) {
    case TTrendUnit::volts: return QStringLiteral("volts");
    case TTrendUnit::hertz: return QStringLiteral("hertz");
    case TTrendUnit::amperes: return QStringLiteral("amperes");
    case TTrendUnit::rpm: return QStringLiteral("rpm");
    case TTrendUnit::celsius: return QStringLiteral("celsius");
    case TTrendUnit::battery: return QStringLiteral("battery");
    }
    return {};
}

// The series' colour and dash come from the palette by its index; the traces and the check-box
// swatches both start from this pen, so each box matches its trace.
QPen penOf(std::size_t series)
{
    const TTrendPalette::TStyle style = TTrendPalette::styleOf(series);
    QPen pen{QColor::fromRgb(style.rgb)};
    pen.setWidthF(1.6);
    if (style.dashed)
        pen.setDashPattern({4, 2}); // in pen widths: 6.4 px drawn, 3.2 px left
    return pen;
}

// A short stretch of the series' line, for its check box.
QIcon swatchOf(std::size_t series)
{
    // Sized as the icon size set on each check box, with the pen widened to 2.4 so the line and
    // its dash still read at that size.
    QPixmap swatch(24, 12);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen = penOf(series);
    pen.setWidthF(2.4);
    painter.setPen(pen);
    painter.drawLine(QPointF(1, 6), QPointF(23, 6));
    return QIcon(swatch);
}

// The same 0.85 scale the chart fonts use; placeLabels measures the state-change texts with it.
QFont smallFont(const QWidget& widget)
{
    QFont font = widget.font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

} // namespace

// The charts come first so every series has its first line, then the panel fills m_checks;
// choiceChanged needs both. Its refresh returns at once while the window is hidden, so the first
// drawing happens in showEvent.
TTrendView::TTrendView(const TTrendBuffer& buffer, QWidget* parent) : QWidget(parent, Qt::Window), m_buffer(buffer)
{
    setObjectName(QStringLiteral("TrendView"));
    setWindowTitle(QStringLiteral("Tendências"));
    resize(1180, 860);

    m_charts = new QWidget;
    m_charts->setObjectName(QStringLiteral("TrendCharts"));
    // Filled white, so the column, and the picture grabbed from it, are white between the charts.
    m_charts->setAutoFillBackground(true);
    QPalette white = m_charts->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_charts->setPalette(white);
    buildCharts(m_charts);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildChoices());
    layout->addWidget(m_charts, 1);

    // Single-shot and started by samplesChanged only when idle, so any burst of samples within
    // refreshIntervalMs makes one refresh.
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(refreshIntervalMs);
    connect(m_refresh, &QTimer::timeout, this, &TTrendView::refresh);
    choiceChanged();
}

TTrendView::~TTrendView() = default;

void TTrendView::buildCharts(QWidget* area)
{
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // One group per unit: a chart with its time axis at the bottom and value axis at the left, in
    // a view at least 100 px tall, the views sharing the column's height equally.
    for (TTrendUnit unit : unitOrder) {
        TGroup group{unit};
        group.chart = new QChart;
        group.chart->setMargins(QMargins(4, 2, 4, 2));
        group.chart->legend()->setAlignment(Qt::AlignTop);
        group.chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
        QFont small = group.chart->legend()->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        group.chart->legend()->setFont(small);
        group.time = new QDateTimeAxis;
        group.time->setFormat(QStringLiteral("HH:mm:ss"));
        group.time->setLabelsFont(small);
        group.values = new QValueAxis;
        // The unit alone: the chart is short, and the check boxes beside it name the group.
        group.values->setTitleText(TTrendSeries::unitSymbol(unit));
        group.values->setTitleFont(small);
        group.values->setLabelsFont(small);
        // One decimal for hertz and battery, the units fitValues steps in tenths.
        group.values->setLabelFormat(unit == TTrendUnit::hertz || unit == TTrendUnit::battery ? QStringLiteral("%.1f")
                                                                                             : QStringLiteral("%.0f"));
        group.chart->addAxis(group.time, Qt::AlignBottom);
        group.chart->addAxis(group.values, Qt::AlignLeft);
        group.view = new TTrendChartView(group.chart);
        group.view->setObjectName(QStringLiteral("TrendChart_") + unitKey(unit));
        group.view->setMinimumHeight(100);
        connectGestures(group.view);
        column->addWidget(group.view, 1);
        // m_groups is filled only here, so the pointers into it that placeLabels collects stay
        // valid.
        m_groups.push_back(group);
    }
    // Making each series' first line now gives every series its one legend entry and lets later
    // code use m_lines[i].front() unchecked.
    for (std::size_t i = 0; i < TTrendSeries::count; ++i)
        runLine(i, 0)->setName(QString::fromUtf8(TTrendSeries::at(i).caption));
}

// The line series that draws run `run` of `series`, made when first needed.
// Only the first of a series shows in the legend.
QLineSeries* TTrendView::runLine(std::size_t series, std::size_t run)
{
    std::vector<QLineSeries*>& lines = m_lines[series];
    // Lines are made one at a time up to the run asked for, each added to its unit's chart and
    // attached to both axes; all runs of a series share its key as object name.
    while (lines.size() <= run) {
        const TTrendSeriesInfo& info = TTrendSeries::at(series);
        TGroup& group = groupOf(info.unit);
        auto* line = new QLineSeries;
        line->setObjectName(QString::fromLatin1(info.key));
        group.chart->addSeries(line);
        line->attachAxis(group.time);
        line->attachAxis(group.values);
        // After addSeries: the chart's theme colours a series as it is added.
        line->setPen(penOf(series));
        // Every run after the first hides its legend marker, leaving one entry per series.
        if (!lines.empty())
            for (QLegendMarker* marker : group.chart->legend()->markers(line))
                marker->setVisible(false);
        lines.push_back(line);
    }
    return lines[run];
}

void TTrendView::connectGestures(TTrendChartView* view)
{
    connect(view, &TTrendChartView::hovered, this, [this](qint64 t) { moveCursor(t); });
    connect(view, &TTrendChartView::left, this, [this] { moveCursor(std::nullopt); });
    // A drag on any chart shows the same band on every chart, and its end clears all of them.
    connect(view, &TTrendChartView::dragging, this, [this](qint64 from, qint64 to) {
        for (TGroup& group : m_groups)
            group.view->showBand(std::pair(from, to));
    });
    connect(view, &TTrendChartView::dragEnded, this, [this] {
        for (TGroup& group : m_groups)
            group.view->showBand(std::nullopt);
    });
    connect(view, &TTrendChartView::selected, this, [this](qint64 from, qint64 to) { zoomTo(from, to); });
    connect(view, &TTrendChartView::wheeled, this, [this](qint64 at, double notches) { zoomWheel(at, notches); });
    connect(view, &TTrendChartView::resetAsked, this, &TTrendView::zoomReset);
    // A new size changes the thinning width and the label places, so a resize forces a redraw, not
    // only a repaint.
    connect(view, &TTrendChartView::resized, this, &TTrendView::redrawSoon);
}

QWidget* TTrendView::buildChoices()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    // The cursor's time and state; a fixed height, so the text changing
    // never lays the panel or the charts out again.
    m_cursorText = new QLabel;
    m_cursorText->setObjectName(QStringLiteral("TrendCursor"));
    // Two lines of text tall, whatever the readout holds.
    m_cursorText->setFixedHeight(2 * m_cursorText->fontMetrics().height() + 6);
    m_cursorText->setWordWrap(true);
    column->addWidget(m_cursorText);
    const QFontMetrics metrics(font());
    // The values sit in a column fixed to the width of a five-digit rpm reading, so changing
    // values never move the check boxes.
    const int valueWidth = metrics.horizontalAdvance(QStringLiteral("88888 rpm")) + 4;
    for (TTrendUnit unit : unitOrder) {
        auto* box = new QGroupBox(TTrendSeries::unitCaption(unit));
        auto* grid = new QGridLayout(box);
        grid->setVerticalSpacing(1);
        int row = 0;
        for (std::size_t i = 0; i < TTrendSeries::count; ++i) {
            const TTrendSeriesInfo& info = TTrendSeries::at(i);
            if (info.unit != unit)
                continue;
            auto* check = new QCheckBox(QString::fromUtf8(info.caption));
            check->setObjectName(QStringLiteral("trend_") + QLatin1String(info.key));
            check->setIcon(swatchOf(i));
            check->setIconSize(QSize(24, 12));
            // shownAtFirst decides the starting state; every toggle redraws through choiceChanged.
            check->setChecked(shownAtFirst(info));
            connect(check, &QCheckBox::toggled, this, &TTrendView::choiceChanged);
            auto* value = new QLabel;
            value->setObjectName(QStringLiteral("trendValue_") + QLatin1String(info.key));
            value->setFixedWidth(valueWidth);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(check, row, 0);
            grid->addWidget(value, row, 1);
            ++row;
            m_checks[i] = check;
            m_values[i] = value;
        }
        column->addWidget(box);
    }
    column->addStretch(1);
    m_zoomReset = new QPushButton(QStringLiteral("Ver tudo"));
    m_zoomReset->setObjectName(QStringLiteral("VerTudo"));
    m_zoomReset->setToolTip(QStringLiteral("Arraste sobre um gráfico para ampliar um trecho; a roda do mouse "
                                           "amplia e reduz; um duplo clique ou este botão volta a mostrar tudo."));
    // Enabled by refresh only while a zoom is in force.
    m_zoomReset->setEnabled(false);
    connect(m_zoomReset, &QPushButton::clicked, this, [this] { m_guard([this] { zoomReset(); }); });
    auto* csv = new QPushButton(QStringLiteral("Exportar CSV..."));
    csv->setObjectName(QStringLiteral("ExportarCsv"));
    connect(csv, &QPushButton::clicked, this, [this] { m_guard([this] { exportCsv(); }); });
    auto* png = new QPushButton(QStringLiteral("Exportar PNG..."));
    png->setObjectName(QStringLiteral("ExportarPng"));
    connect(png, &QPushButton::clicked, this, [this] { m_guard([this] { exportPng(); }); });
    column->addWidget(m_zoomReset);
    column->addWidget(csv);
    column->addWidget(png);
    return panel;
}

TTrendView::TGroup& TTrendView::groupOf(TTrendUnit unit)
{
    // Precondition: unit is one of unitOrder's, each of which buildCharts gave a group, so the
    // search always finds one.
    return *std::find_if(m_groups.begin(), m_groups.end(), [unit](const TGroup& g) { return g.unit == unit; });
}

const TTrendView::TGroup& TTrendView::groupOf(TTrendUnit unit) const
{
    return *std::find_if(m_groups.begin(), m_groups.end(), [unit](const TGroup& g) { return g.unit == unit; });
}

void TTrendView::choiceChanged()
{
    for (std::size_t i = 0; i < TTrendSeries::count; ++i) {
        const bool shown = m_checks[i]->isChecked();
        // Only the first line's visibility is set here; refresh shows and hides the later runs by
        // their data.
        m_lines[i].front()->setVisible(shown);
        for (QLegendMarker* marker : groupOf(TTrendSeries::at(i).unit).chart->legend()->markers(m_lines[i].front()))
            marker->setVisible(shown);
    }
    for (TGroup& group : m_groups) {
        int checked = 0;
        for (std::size_t i = 0; i < TTrendSeries::count; ++i)
            checked += TTrendSeries::at(i).unit == group.unit && m_checks[i]->isChecked();
        // A chart with no checked series is hidden, and the charts left share the column.
        group.view->setVisible(checked > 0);
        // More than a legend row holds: the voltages go by their phases alone
        // ("R-N", "U-V": the mains' letters differ from the generator's, and
        // the generator's lines are dashed); the panel beside keeps the full names.
        for (std::size_t i = 0; i < TTrendSeries::count; ++i)
            if (TTrendSeries::at(i).unit == group.unit) {
                const QString caption = QString::fromUtf8(TTrendSeries::at(i).caption);
                // section keeps the caption's last word, so a caption ending in "R-N" becomes
                // "R-N" once more than maxLegendEntries series of the chart are checked.
                m_lines[i].front()->setName(checked > maxLegendEntries ? caption.section(u' ', -1) : caption);
            }
    }
    // Time labels under the lowest chart only: the charts share the time axis.
    const auto lowest = std::find_if(m_groups.rbegin(), m_groups.rend(), [](const TGroup& g) { return !g.view->isHidden(); });
    for (TGroup& group : m_groups)
        group.view->setTimeLabels(lowest != m_groups.rend() && &group == &*lowest);
    // Marks the drawing out of date so the refresh below draws even with no new samples.
    m_drawnRevision = ~std::uint64_t{0};
    refresh();
}

void TTrendView::samplesChanged()
{
    // A running timer already covers this change.
    if (!m_refresh->isActive())
        m_refresh->start();
}

void TTrendView::redrawSoon()
{
    m_drawnRevision = ~std::uint64_t{0};
    samplesChanged();
}

void TTrendView::showEvent(QShowEvent* event)
{
    // refresh skips while hidden; on show it catches up.
    QWidget::showEvent(event);
    refresh();
}

TTrendZoom::TSpan TTrendView::followSpan() const
{
    const auto& samples = m_buffer.samples();
    // The followed span ends at the newest sample, or now with none, and starts at the oldest
    // sample but at least minimumSpanMs before the end, so a young buffer still shows a span of
    // that length.
    const qint64 newest = samples.empty() ? QDateTime::currentMSecsSinceEpoch() : samples.back().timeMs;
    const qint64 oldest = std::min(samples.empty() ? newest : samples.front().timeMs, newest - minimumSpanMs);
    return {oldest, newest};
}

void TTrendView::refresh()
{
    // Nothing is redrawn while the buffer and choices are as last drawn, nor while hidden.
    if (m_buffer.revision() == m_drawnRevision || !isVisible())
        return;
    m_drawnRevision = m_buffer.revision();
    m_zoomReset->setEnabled(m_zoom.zoomed());
    // The time labels fall on round times: the axis runs over whole steps
    // from the step at or before the span's start to the one at or after its end.
    m_axis = TTrendZoom::axis(m_zoom.shown(followSpan()), maxTimeSteps);
    // m_axis is kept: showCursor, title and shownMarks read this same rounded span.
    const qint64 start = m_axis.startMs;
    const qint64 end = m_axis.endMs;
    // The labels drop the seconds once a step is a minute or more.
    const QString timeFormat = m_axis.stepMs >= 60'000 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss");

    // A line needs no more than a point per pixel: the samples of each
    // two-pixel column are drawn as their lowest and highest, so a fast poll
    // or a long span costs no more to draw than the plot is wide.
    const double plotWidth = m_charts->width() - TTrendChartView::plotLeft - TTrendChartView::plotRight;
    // At least 100 columns on a narrow window. With the column 1000 px wide the plot is 1000 − 84
    // − 36 = 880 px, 440 columns; a 600 000 ms span then gives columns of about 1364 ms.
    const double columns = std::max(100.0, plotWidth / 2);
    const double columnMs = static_cast<double>(end - start) / columns;
    for (TGroup& group : m_groups) {
        // Started inverted: a chart with no point in the span keeps low above high, which
        // fitValues turns into an axis of 0 to 1.
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        for (std::size_t i = 0; i < TTrendSeries::count; ++i) {
            if (TTrendSeries::at(i).unit != group.unit)
                continue;
            std::vector<TTrendLine::TRun> runs;
            if (m_checks[i]->isChecked())
                runs = TTrendLine::runs(m_buffer, i, start, end, columnMs);
            // Only points inside the span stretch the value axis.
            for (const TTrendLine::TRun& run : runs)
                for (const QPointF& p : run)
                    if (p.x() >= static_cast<double>(start) && p.x() <= static_cast<double>(end)) {
                        low = std::min(low, p.y());
                        high = std::max(high, p.y());
                    }
            // One line series per run: a run's line ends where the data does.
            const std::size_t used = std::max<std::size_t>(1, runs.size());
            // Up to the larger of this and the last refresh's count, so lines left over from more
            // runs last time are emptied; lines past both were emptied earlier.
            for (std::size_t r = 0; r < std::max(used, m_runCount[i]); ++r) {
                QLineSeries* line = runLine(i, r);
                if (r < runs.size()) {
                    line->replace(runs[r]);
                    // A run of one sample has no line to draw: its point is shown.
                    line->setPointsVisible(runs[r].size() == 1);
                } else if (line->count() > 0) {
                    line->clear();
                }
                if (r > 0 && line->isVisible() != (r < runs.size())) {
                    line->setVisible(r < runs.size());
                    // The legend shows a series' marker again when the series is shown.
                    for (QLegendMarker* marker : group.chart->legend()->markers(line))
                        marker->setVisible(false);
                }
            }
            // The number of lines holding data; placeLabels and runs read only these.
            m_runCount[i] = runs.size();
        }
        group.time->setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(end));
        // One tick per step boundary: five steps give six ticks.
        group.time->setTickCount(m_axis.steps() + 1);
        group.time->setFormat(timeFormat);
        fitValues(*group.values, low, high, group.unit == TTrendUnit::hertz || group.unit == TTrendUnit::battery);
        // The view gets the fitted axis range, so its overlay maps values exactly as the series
        // are drawn.
        group.view->setSpans(start, end, group.values->min(), group.values->max());
    }
    placeLabels(start, end);
    showCursor();
}

// The state changes within the span: a line on every chart, their texts
// placed where they cover neither each other nor a drawn line.
void TTrendView::placeLabels(qint64 startMs, qint64 endMs)
{
    // Marks outside the span are dropped; lines and texts stay index-aligned.
    std::vector<qint64> lines;
    QStringList texts;
    for (const TTrendMark& mark : m_buffer.marks())
        if (mark.timeMs >= startMs && mark.timeMs <= endMs) {
            lines.push_back(mark.timeMs);
            texts.append(mark.text);
        }
    std::vector<const TGroup*> shown;
    // Hidden charts give no area to place texts in.
    for (const TGroup& group : m_groups)
        if (!group.view->isHidden())
            shown.push_back(&group);

    // Everything in the charts' column's pixels: the charts are its children, one under the other.
    std::vector<QRectF> areas;
    m_tracePixels.clear();
    for (const TGroup* group : shown) {
        // Each view's position in the column turns its plot rectangle and trace points into column
        // pixels, so the layout sees all charts in one space.
        const QPointF offset = group->view->pos();
        areas.push_back(group->view->plotRect().translated(offset));
        for (std::size_t i = 0; i < TTrendSeries::count; ++i) {
            if (TTrendSeries::at(i).unit != group->unit || !m_checks[i]->isChecked())
                continue;
            for (std::size_t r = 0; r < m_runCount[i]; ++r) {
                QList<QPointF> pixels;
                const QList<QPointF> points = m_lines[i][r]->points();
                pixels.reserve(points.size());
                for (const QPointF& p : points)
                    pixels.append(QPointF(group->view->xOf(static_cast<qint64>(p.x())), group->view->yOf(p.y())) + offset);
                m_tracePixels.push_back(std::move(pixels));
            }
        }
    }
    const QFontMetricsF metrics(smallFont(*this));
    std::vector<TTrendLabelLayout::TLabel> labels;
    // The charts share the left margin and time span, so a mark's x on the first shown chart is
    // its x on every chart; with none shown every x is 0.
    double x0 = shown.empty() ? 0 : shown.front()->view->pos().x();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const double x = shown.empty() ? 0 : shown.front()->view->xOf(lines[k]) + x0;
        // Each text gets its width plus 6 px and its height plus 2 px.
        labels.push_back({x, metrics.horizontalAdvance(texts[static_cast<qsizetype>(k)]) + 6, metrics.height() + 2});
    }
    const std::vector<std::optional<QRectF>> places = TTrendLabelLayout::place(labels, areas, m_tracePixels);

    m_placed.clear();
    std::vector<std::vector<TTrendChartView::TLabel>> perChart(shown.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
        // A text the layout found no room for is left out.
        if (!places[k])
            continue;
        m_placed.emplace_back(*places[k], texts[static_cast<qsizetype>(k)]);
        // A placed box goes to the first chart area that holds it whole, moved back into that
        // chart's own coordinates.
        for (std::size_t a = 0; a < areas.size(); ++a)
            if (areas[a].contains(*places[k])) {
                perChart[a].push_back({places[k]->translated(-shown[a]->view->pos()), texts[static_cast<qsizetype>(k)]});
                break;
            }
    }
    // All gaps are passed; each chart clips them to its plot.
    const std::vector<std::pair<qint64, qint64>> gaps = m_buffer.gaps();
    for (TGroup& group : m_groups) {
        const auto at = std::find(shown.begin(), shown.end(), &group);
        // Only the topmost shown chart writes the gap text; hidden charts get the lines and gaps
        // but no texts.
        const bool top = at == shown.begin() && at != shown.end();
        group.view->setMarks(lines, gaps, at == shown.end() ? std::vector<TTrendChartView::TLabel>{}
                                                            : perChart[static_cast<std::size_t>(at - shown.begin())],
                             top);
    }
}

void TTrendView::moveCursor(std::optional<qint64> timeMs)
{
    m_cursorMs = timeMs;
    showCursor();
}

// The readout at the cursor: the time and state of the sample it reads, each
// checked series' value beside its check box, and a dot on each trace.
void TTrendView::showCursor()
{
    std::optional<std::size_t> index;
    if (m_cursorMs && !m_groups.empty()) {
        const double plotWidth = std::max(1.0, m_groups.front().view->plotRect().width());
        // snapPixels turned into milliseconds: with a 600 000 ms span over 680 px each pixel is
        // about 882 ms, and the cursor reads a sample within that many pixels' worth of time.
        const auto snapMs = static_cast<qint64>(snapPixels * static_cast<double>(m_axis.endMs - m_axis.startMs) / plotWidth);
        index = TTrendCursor::sampleAt(m_buffer, *m_cursorMs, snapMs);
    }
    const auto clock = [](qint64 t) { return QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("HH:mm:ss")); };
    if (!m_cursorMs) {
        m_cursorText->setText(QString());
    } else if (!index) {
        // No sample within reach: the readout gives the mouse's own time.
        m_cursorText->setText(clock(*m_cursorMs) + QStringLiteral(" – sem dados"));
    } else {
        const QString state = TTrendCursor::stateText(m_buffer, *index);
        const qint64 t = m_buffer.samples()[*index].timeMs;
        m_cursorText->setText(state.isEmpty() ? clock(t) : clock(t) + QStringLiteral(" – ") + state);
    }
    // Unchecked series, and any cursor without a sample, show empty values.
    for (std::size_t i = 0; i < TTrendSeries::count; ++i)
        m_values[i]->setText(index && m_checks[i]->isChecked() ? TTrendCursor::valueText(m_buffer, *index, i) : QString());

    // A cursor that found a sample is drawn at that sample's time, not exactly under the mouse.
    std::optional<qint64> at = index ? std::optional(m_buffer.samples()[*index].timeMs) : m_cursorMs;
    if (at && (*at < m_axis.startMs || *at > m_axis.endMs))
        at.reset(); // off the span shown (it was zoomed under a still mouse)
    for (TGroup& group : m_groups) {
        if (group.view->isHidden())
            continue;
        std::vector<TTrendChartView::TDot> dots;
        // Dots only for this chart's checked series that have a value in that sample.
        if (index)
            for (std::size_t i = 0; i < TTrendSeries::count; ++i)
                if (TTrendSeries::at(i).unit == group.unit && m_checks[i]->isChecked()
                    && m_buffer.samples()[*index].has(i))
                    dots.push_back({m_buffer.samples()[*index].value(i), colourOf(i)});
        // Hidden charts are skipped; their cursor stays as last set.
        group.view->showCursor(at, std::move(dots));
    }
}

void TTrendView::zoomTo(qint64 fromMs, qint64 toMs)
{
    // Each zoom change marks the drawing out of date, as the samples themselves have not changed.
    m_zoom.select(fromMs, toMs);
    m_drawnRevision = ~std::uint64_t{0};
    refresh();
}

void TTrendView::zoomWheel(qint64 anchorMs, double notches)
{
    // The wheel gets the followed span along with its anchor and notches.
    m_zoom.wheel(anchorMs, notches, followSpan());
    m_drawnRevision = ~std::uint64_t{0};
    refresh();
}

void TTrendView::zoomReset()
{
    m_zoom.reset();
    m_drawnRevision = ~std::uint64_t{0};
    refresh();
}

// A value axis over [low, high] in whole steps of 1, 2 or 5 times a power of
// ten, three to five of them, never finer than the register's resolution
// (whole units, or tenths), so the labels are round and few enough to be read
// on a short chart.
void TTrendView::fitValues(QValueAxis& axis, double low, double high, bool tenths)
{
    // Inverted input from a chart without points becomes 0 to 1: raw 1, step 1, from and to both
    // 0, then the top lifted to 1.
    if (low > high)
        low = high = 0;
    const double finest = tenths ? 0.1 : 1.0;
    // With low 0 and high 60.1, raw is about 20.03 and the magnitude 10: 10 falls short, 20 passes
    // 0.9 × 20.03, so the step is 20 and the axis runs 0 to 80; without the factor 20 fails and 50
    // is taken.
    const double raw = std::max((high - low) / 3.0, finest);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    for (double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw * 0.9) { // 60.1 Hz takes steps of 20, not of 50
            step = m * magnitude;
            break;
        }
    // The small epsilons keep floating-point error from pushing a bound out by a whole step.
    double from = std::floor(low / step + 1e-9) * step;
    double to = std::ceil(high / step - 1e-9) * step;
    // A line on a step of its own is lifted off the chart's edge.
    if (from == low && from > 0)
        from -= step;
    // A flat 230 trace gets step 1, from 229 and to 231, putting the line mid-chart; a line at 0
    // stays on the bottom edge.
    if (to == high)
        to += step;
    axis.setRange(from, to);
    axis.setTickType(QValueAxis::TicksDynamic);
    // Anchored at 0, the ticks fall on multiples of the step.
    axis.setTickAnchor(0);
    axis.setTickInterval(step);
}

bool TTrendView::seriesShown(std::size_t series) const
{
    // Shown means checked and on a chart that is not hidden.
    return m_lines.at(series).front()->isVisible() && !groupOf(TTrendSeries::at(series).unit).view->isHidden();
}

std::vector<QList<QPointF>> TTrendView::runs(std::size_t series) const
{
    std::vector<QList<QPointF>> runs;
    // Only the first m_runCount lines hold data; the rest were emptied.
    for (std::size_t r = 0; r < m_runCount.at(series); ++r)
        runs.push_back(m_lines[series][r]->points());
    return runs;
}

int TTrendView::pointCount(std::size_t series) const
{
    return static_cast<int>(points(series).size());
}

QList<QPointF> TTrendView::points(std::size_t series) const
{
    QList<QPointF> all;
    for (const QList<QPointF>& run : runs(series))
        all.append(run);
    return all;
}

QColor TTrendView::colourOf(std::size_t series) const
{
    // The pen colour set from penOf after addSeries, so the dots match the traces.
    return m_lines.at(series).front()->pen().color();
}

bool TTrendView::chartShown(TTrendUnit unit) const
{
    return !groupOf(unit).view->isHidden();
}

qint64 TTrendView::axisStartMs() const
{
    // refresh gives every chart the same time range, so the first answers for all.
    return m_groups.front().time->min().toMSecsSinceEpoch();
}

qint64 TTrendView::axisEndMs() const
{
    return m_groups.front().time->max().toMSecsSinceEpoch();
}

std::vector<std::pair<qint64, qint64>> TTrendView::shownGaps() const
{
    // Every chart is given the same gaps.
    return m_groups.front().view->gaps();
}

QStringList TTrendView::shownMarks() const
{
    // The same span filter placeLabels applies, over m_axis.
    QStringList texts;
    for (const TTrendMark& mark : m_buffer.marks())
        if (mark.timeMs >= m_axis.startMs && mark.timeMs <= m_axis.endMs)
            texts.append(mark.text);
    return texts;
}

std::vector<std::pair<QRectF, QString>> TTrendView::placedLabels() const
{
    return m_placed;
}

std::vector<QList<QPointF>> TTrendView::tracePixels() const
{
    return m_tracePixels;
}

QString TTrendView::cursorText() const
{
    return m_cursorText->text();
}

QString TTrendView::valueText(std::size_t series) const
{
    return m_values.at(series)->text();
}

QString TTrendView::title() const
{
    const auto& samples = m_buffer.samples();
    const std::size_t first = m_buffer.indexAtOrAfter(m_axis.startMs);
    // indexAtOrAfter(end + 1) is one past the last sample at or before the axis end, so [first,
    // end) are the samples on the axis; with none, the title gives the axis ends and is told so.
    const std::size_t end = m_buffer.indexAtOrAfter(m_axis.endMs + 1);
    const bool any = first < end;
    // Without a controller source the title says none was identified.
    const QString controller = m_controller ? m_controller() : QStringLiteral("controlador não identificado");
    return TTrendTitle::text(controller, any ? samples[first].timeMs : m_axis.startMs,
                             any ? samples[end - 1].timeMs : m_axis.endMs, any);
}

QImage TTrendView::picture()
{
    // Drawn afresh first, so the picture shows the current data even before the timer fires.
    m_drawnRevision = ~std::uint64_t{0};
    refresh();
    // The charts lay themselves out and report their changes through posted
    // events: run them, or the picture could show the charts as they were.
    QCoreApplication::sendPostedEvents();
    // Neither the cursor nor a span being dragged belongs in the picture.
    const std::optional<qint64> cursor = m_cursorMs;
    // The cursor time is kept aside and put back after the grab, so the window's readout returns
    // as it was.
    moveCursor(std::nullopt);
    for (TGroup& group : m_groups)
        group.view->showBand(std::nullopt);
    const QPixmap charts = m_charts->grab();
    moveCursor(cursor);

    QFont font = this->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    const QFontMetrics metrics(font);
    const int margin = 8;
    const int width = m_charts->width();
    const QString text = title();
    // A tall limit lets the title wrap onto as many lines as it needs within the width.
    const QRect titleBox = metrics.boundingRect(QRect(margin, margin, width - 2 * margin, 10'000),
                                                Qt::AlignLeft | Qt::TextWordWrap, text);
    const int titleHeight = titleBox.height() + 2 * margin;
    const qreal ratio = charts.devicePixelRatio();
    // Sized in device pixels at the grab's ratio, so the picture is as sharp as the screen.
    QImage image(QSize(width, titleHeight + m_charts->height()) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(margin, margin, width - 2 * margin, titleBox.height()), Qt::AlignLeft | Qt::TextWordWrap,
                     text);
    painter.drawPixmap(QPoint(0, titleHeight), charts);
    return image;
}

QString TTrendView::askFile(const char* objectName, const QString& title, const QString& filter, const QString& suffix)
{
    QFileDialog dialog(this, title);
    dialog.setObjectName(QString::fromLatin1(objectName));
    // The Qt dialog rather than the platform's, so it exists as a widget under the given object
    // name.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    // The suggested name carries the current local date and time to the second.
    dialog.selectFile(QStringLiteral("tendencias-")
                      + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + u'.' + suffix);
    // A cancelled dialog gives an empty path, on which both exports do nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void TTrendView::exportCsv()
{
    const QString path = askFile("TrendCsvDialog", QStringLiteral("Exportar CSV"),
                                 QStringLiteral("Planilha CSV (*.csv)"), QStringLiteral("csv"));
    if (!path.isEmpty())
        writeCsv(path);
}

void TTrendView::exportPng()
{
    const QString path = askFile("TrendPngDialog", QStringLiteral("Exportar PNG"),
                                 QStringLiteral("Imagem PNG (*.png)"), QStringLiteral("png"));
    if (!path.isEmpty())
        writePng(path);
}

bool TTrendView::writeCsv(const QString& path)
{
    // The buffer's CSV text is saved as UTF-8.
    return writeFile(path, m_buffer.csv().toUtf8());
}

bool TTrendView::writePng(const QString& path)
{
    // Drawn in memory first: the picture reaches the disk in one checked save,
    // never through an image writer that cannot tell a full disk.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A buffer that cannot be opened or encoded into is reported through failed before anything
    // touches the disk.
    if (!buffer.open(QIODevice::WriteOnly) || !picture().save(&buffer, "PNG")) {
        emit failed(QStringLiteral("Não foi possível gravar %1: a imagem dos gráficos não pôde ser gerada.").arg(path));
        return false;
    }
    return writeFile(path, bytes);
}

bool TTrendView::writeFile(const QString& path, const QByteArray& bytes)
{
    // The whole byte array goes to TAtomicFile::save in one call; a failure is reported with its
    // reason through failed, and the result tells the caller.
    const TAtomicFile::TError error = TAtomicFile::save(path, bytes);
    if (error.failed())
        emit failed(QStringLiteral("Não foi possível gravar %1: %2").arg(path, error.reason()));
    return !error.failed();
}
