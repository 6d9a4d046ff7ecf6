#include "diag/widgets/TrendView.h"

#include "diag/TrendBuffer.h"
#include "diag/widgets/TrendChartView.h"
#include "files/AtomicFile.h"

#include <QBuffer>
#include <QChart>
#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr TTrendUnit unitOrder[] = {TTrendUnit::volts, TTrendUnit::hertz, TTrendUnit::amperes,
                                    TTrendUnit::rpm, TTrendUnit::celsius, TTrendUnit::battery};

// Shown when the view first opens: each phase-neutral voltage, both
// frequencies, the currents and one line per engine value. The line voltages
// only repeat the phase voltages' story and crowd the volts chart.
bool shownAtFirst(const TTrendSeriesInfo& series)
{
    const QLatin1String key(series.key);
    return !(key == QLatin1String("mainsRS") || key == QLatin1String("mainsST") || key == QLatin1String("mainsTR")
             || key == QLatin1String("generatorUV") || key == QLatin1String("generatorVW")
             || key == QLatin1String("generatorWU"));
}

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

} // namespace

TTrendView::TTrendView(const TTrendBuffer& buffer, QWidget* parent) : QWidget(parent, Qt::Window), m_buffer(buffer)
{
    setObjectName(QStringLiteral("TrendView"));
    setWindowTitle(QStringLiteral("Tendências"));
    resize(1180, 860);

    m_charts = new QWidget;
    m_charts->setObjectName(QStringLiteral("TrendCharts"));
    m_charts->setAutoFillBackground(true);
    QPalette white = m_charts->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_charts->setPalette(white);
    buildCharts(m_charts);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildChoices());
    layout->addWidget(m_charts, 1);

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
    for (TTrendUnit unit : unitOrder) {
        TGroup group{unit};
        group.chart = new QChart;
        group.chart->setMargins(QMargins(4, 2, 4, 2));
        group.chart->legend()->setAlignment(Qt::AlignTop);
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
        group.values->setLabelFormat(unit == TTrendUnit::hertz || unit == TTrendUnit::battery ? QStringLiteral("%.1f")
                                                                                             : QStringLiteral("%.0f"));
        group.chart->addAxis(group.time, Qt::AlignBottom);
        group.chart->addAxis(group.values, Qt::AlignLeft);
        group.view = new TTrendChartView(group.chart);
        group.view->setObjectName(QStringLiteral("TrendChart_") + unitKey(unit));
        group.view->setMinimumHeight(100);
        column->addWidget(group.view, 1);
        m_groups.push_back(group);
    }
    for (std::size_t i = 0; i < TTrendSeries::count; ++i) {
        const TTrendSeriesInfo& info = TTrendSeries::at(i);
        TGroup& group = groupOf(info.unit);
        auto* series = new QLineSeries;
        series->setName(QString::fromUtf8(info.caption));
        series->setObjectName(QString::fromLatin1(info.key));
        group.chart->addSeries(series);
        series->attachAxis(group.time);
        series->attachAxis(group.values);
        m_series[i] = series;
    }
}

QWidget* TTrendView::buildChoices()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    for (TTrendUnit unit : unitOrder) {
        auto* box = new QGroupBox(TTrendSeries::unitCaption(unit));
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setSpacing(1);
        for (std::size_t i = 0; i < TTrendSeries::count; ++i) {
            const TTrendSeriesInfo& info = TTrendSeries::at(i);
            if (info.unit != unit)
                continue;
            auto* check = new QCheckBox(QString::fromUtf8(info.caption));
            check->setObjectName(QStringLiteral("trend_") + QLatin1String(info.key));
            check->setChecked(shownAtFirst(info));
            connect(check, &QCheckBox::toggled, this, &TTrendView::choiceChanged);
            boxColumn->addWidget(check);
            m_checks[i] = check;
        }
        column->addWidget(box);
    }
    column->addStretch(1);
    auto* csv = new QPushButton(QStringLiteral("Exportar CSV..."));
    csv->setObjectName(QStringLiteral("ExportarCsv"));
    connect(csv, &QPushButton::clicked, this, [this] { m_guard([this] { exportCsv(); }); });
    auto* png = new QPushButton(QStringLiteral("Exportar PNG..."));
    png->setObjectName(QStringLiteral("ExportarPng"));
    connect(png, &QPushButton::clicked, this, [this] { m_guard([this] { exportPng(); }); });
    column->addWidget(csv);
    column->addWidget(png);
    return panel;
}

TTrendView::TGroup& TTrendView::groupOf(TTrendUnit unit)
{
    return *std::find_if(m_groups.begin(), m_groups.end(), [unit](const TGroup& g) { return g.unit == unit; });
}

void TTrendView::choiceChanged()
{
    for (std::size_t i = 0; i < TTrendSeries::count; ++i) {
        const bool shown = m_checks[i]->isChecked();
        m_series[i]->setVisible(shown);
        for (QLegendMarker* marker : groupOf(TTrendSeries::at(i).unit).chart->legend()->markers(m_series[i]))
            marker->setVisible(shown);
    }
    for (TGroup& group : m_groups) {
        bool any = false;
        for (std::size_t i = 0; i < TTrendSeries::count; ++i)
            any = any || (TTrendSeries::at(i).unit == group.unit && m_checks[i]->isChecked());
        group.view->setVisible(any);
    }
    // Time labels under the lowest chart only: the charts share the time axis.
    const auto lowest = std::find_if(m_groups.rbegin(), m_groups.rend(), [](const TGroup& g) { return !g.view->isHidden(); });
    for (TGroup& group : m_groups)
        group.view->setTimeLabels(lowest != m_groups.rend() && &group == &*lowest);
    m_drawnRevision = ~std::uint64_t{0};
    refresh();
}

void TTrendView::samplesChanged()
{
    if (!m_refresh->isActive())
        m_refresh->start();
}

void TTrendView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

// Appends the samples of `series` to `points`, those of each column of
// `columnMs` as their lowest and highest value in time order: every peak and
// dip stays, with at most two points a column.
void TTrendView::thin(const std::deque<TTrendSample>& samples, std::size_t series, qint64 start, double columnMs,
                      QList<QPointF>& points)
{
    qint64 column = std::numeric_limits<qint64>::min();
    QPointF lowest, highest;
    const auto flush = [&] {
        if (column == std::numeric_limits<qint64>::min())
            return;
        points.append(lowest.x() <= highest.x() ? lowest : highest);
        if (lowest != highest)
            points.append(lowest.x() <= highest.x() ? highest : lowest);
    };
    for (const TTrendSample& sample : samples) {
        if (!sample.has(series))
            continue;
        const QPointF p(static_cast<double>(sample.timeMs), sample.value(series));
        const auto c = static_cast<qint64>(static_cast<double>(sample.timeMs - start) / columnMs);
        if (c != column) {
            flush();
            column = c;
            lowest = highest = p;
        } else if (p.y() < lowest.y()) {
            lowest = p;
        } else if (p.y() > highest.y()) {
            highest = p;
        }
    }
    flush();
}

void TTrendView::refresh()
{
    if (m_buffer.revision() == m_drawnRevision || !isVisible())
        return;
    m_drawnRevision = m_buffer.revision();
    const auto& samples = m_buffer.samples();
    const qint64 newest = samples.empty() ? QDateTime::currentMSecsSinceEpoch() : samples.back().timeMs;
    const qint64 oldest = std::min(samples.empty() ? newest : samples.front().timeMs, newest - minimumSpanMs);
    // The time labels fall on round times: the axis runs over whole steps
    // from the step at or before the oldest sample to the one at or after the newest.
    static constexpr qint64 stepsMs[] = {10'000, 15'000, 30'000, 60'000, 120'000, 180'000, 300'000, 600'000};
    qint64 stepMs = stepsMs[std::size(stepsMs) - 1];
    for (qint64 candidate : stepsMs)
        if (newest - oldest <= maxTimeSteps * candidate - candidate) {
            stepMs = candidate;
            break;
        }
    const qint64 start = oldest - ((oldest % stepMs) + stepMs) % stepMs;
    const qint64 steps = std::max<qint64>(1, (newest - start + stepMs - 1) / stepMs);
    const qint64 end = start + steps * stepMs;
    const int ticks = static_cast<int>(steps) + 1;
    const QString timeFormat = stepMs >= 60'000 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss");

    // A line needs no more than a point per pixel: the samples of each
    // two-pixel column are drawn as their lowest and highest, so a fast poll
    // or a long span costs no more to draw than the plot is wide.
    const double plotWidth = m_charts->width() - TTrendChartView::plotLeft - TTrendChartView::plotRight;
    const double columns = std::max(100.0, plotWidth / 2);
    const double columnMs = static_cast<double>(end - start) / columns;
    for (TGroup& group : m_groups) {
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        for (std::size_t i = 0; i < TTrendSeries::count; ++i) {
            if (TTrendSeries::at(i).unit != group.unit)
                continue;
            QList<QPointF> points;
            if (m_checks[i]->isChecked()) {
                points.reserve(static_cast<qsizetype>(std::min<double>(samples.size(), 2 * columns + 2)));
                thin(samples, i, start, columnMs, points);
                for (const QPointF& p : points) {
                    low = std::min(low, p.y());
                    high = std::max(high, p.y());
                }
            }
            m_series[i]->replace(points);
        }
        group.time->setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(end));
        group.time->setTickCount(ticks);
        group.time->setFormat(timeFormat);
        fitValues(*group.values, low, high, group.unit == TTrendUnit::hertz || group.unit == TTrendUnit::battery);
    }

    std::vector<TTrendChartView::TMark> marks;
    for (const TTrendMark& mark : m_buffer.marks())
        if (mark.timeMs >= start && mark.timeMs <= end)
            marks.push_back({mark.timeMs, mark.text});
    const std::vector<std::pair<qint64, qint64>> gaps = m_buffer.gaps();
    bool first = true;
    for (TGroup& group : m_groups) {
        const bool withText = first && !group.view->isHidden();
        if (withText)
            first = false;
        group.view->setMarks(marks, gaps, start, end, withText);
    }
}

// A value axis over [low, high] in whole steps of 1, 2 or 5 times a power of
// ten, three to five of them, never finer than the register's resolution
// (whole units, or tenths), so the labels are round and few enough to be read
// on a short chart.
void TTrendView::fitValues(QValueAxis& axis, double low, double high, bool tenths)
{
    if (low > high)
        low = high = 0;
    const double finest = tenths ? 0.1 : 1.0;
    const double raw = std::max((high - low) / 3.0, finest);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    for (double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw * 0.9) { // 60.1 Hz takes steps of 20, not of 50
            step = m * magnitude;
            break;
        }
    double from = std::floor(low / step + 1e-9) * step;
    double to = std::ceil(high / step - 1e-9) * step;
    // A line on a step of its own is lifted off the chart's edge.
    if (from == low && from > 0)
        from -= step;
    if (to == high)
        to += step;
    axis.setRange(from, to);
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(0);
    axis.setTickInterval(step);
}

bool TTrendView::seriesShown(std::size_t series) const
{
    return m_series.at(series)->isVisible() && !const_cast<TTrendView*>(this)->groupOf(TTrendSeries::at(series).unit).view->isHidden();
}

int TTrendView::pointCount(std::size_t series) const
{
    return static_cast<int>(m_series.at(series)->count());
}

QList<QPointF> TTrendView::points(std::size_t series) const
{
    return m_series.at(series)->points();
}

bool TTrendView::chartShown(TTrendUnit unit) const
{
    return !const_cast<TTrendView*>(this)->groupOf(unit).view->isHidden();
}

qint64 TTrendView::axisStartMs() const
{
    return m_groups.front().time->min().toMSecsSinceEpoch();
}

qint64 TTrendView::axisEndMs() const
{
    return m_groups.front().time->max().toMSecsSinceEpoch();
}

std::vector<std::pair<qint64, qint64>> TTrendView::shownGaps() const
{
    return m_groups.front().view->gaps();
}

QStringList TTrendView::shownMarks() const
{
    QStringList texts;
    for (const TGroup& group : m_groups)
        if (!group.view->isHidden()) {
            for (const TTrendChartView::TMark& mark : group.view->marks())
                texts.append(mark.text);
            break;
        }
    return texts;
}

QString TTrendView::askFile(const char* objectName, const QString& title, const QString& filter, const QString& suffix)
{
    QFileDialog dialog(this, title);
    dialog.setObjectName(QString::fromLatin1(objectName));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(QStringLiteral("tendencias-")
                      + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + u'.' + suffix);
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
    return writeFile(path, m_buffer.csv().toUtf8());
}

bool TTrendView::writePng(const QString& path)
{
    m_drawnRevision = ~std::uint64_t{0};
    refresh();
    // Drawn in memory first: the picture reaches the disk in one checked save,
    // never through an image writer that cannot tell a full disk.
    QByteArray picture;
    QBuffer buffer(&picture);
    if (!buffer.open(QIODevice::WriteOnly) || !m_charts->grab().save(&buffer, "PNG")) {
        emit failed(QStringLiteral("Não foi possível gravar %1: a imagem dos gráficos não pôde ser gerada.").arg(path));
        return false;
    }
    return writeFile(path, picture);
}

bool TTrendView::writeFile(const QString& path, const QByteArray& bytes)
{
    const TAtomicFile::TError error = TAtomicFile::save(path, bytes);
    if (error.failed())
        emit failed(QStringLiteral("Não foi possível gravar %1: %2").arg(path, error.reason()));
    return !error.failed();
}
