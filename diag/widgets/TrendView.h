#pragma once
// The live trends: one chart per unit group (volts, hertz, amperes, rpm, °C,
// battery volts: ranges too far apart to share an axis), stacked over one time
// axis span, the series chosen by check boxes and the controller's state changes
// drawn as labelled vertical lines, spans without data shaded. It only shows the trend buffer; it redraws
// a few times a second at most, however fast the poll stores samples.
#include "diag/TrendSeries.h"

#include <QList>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QChart;
class QDateTimeAxis;
class QLineSeries;
class QTimer;
class QValueAxis;
class TTrendBuffer;
struct TTrendSample;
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

    explicit TTrendView(const TTrendBuffer& buffer, QWidget* parent = nullptr);
    ~TTrendView() override;

    // Runs the buttons' work; the window hands in its error report's guard,
    // so that nothing a handler throws reaches the event loop.
    using TGuard = std::function<void(const std::function<void()>&)>;
    void setGuard(TGuard guard) { m_guard = std::move(guard); }

    // New samples: the view redraws within refreshIntervalMs.
    void samplesChanged();
    // Redraws now from the buffer.
    void refresh();

    // What the view shows, for its tests: whether a series is drawn, its
    // points, the time axis span, and the texts of the state marks on it.
    bool seriesShown(std::size_t series) const;
    int pointCount(std::size_t series) const;
    QList<QPointF> points(std::size_t series) const;
    bool chartShown(TTrendUnit unit) const;
    qint64 axisStartMs() const;
    qint64 axisEndMs() const;
    QStringList shownMarks() const;
    std::vector<std::pair<qint64, qint64>> shownGaps() const;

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
    static void thin(const std::deque<TTrendSample>& samples, std::size_t series, qint64 start, double columnMs,
                     QList<QPointF>& points);
    void buildCharts(QWidget* area);
    QWidget* buildChoices();
    void choiceChanged();
    TGroup& groupOf(TTrendUnit unit);
    QString askFile(const char* objectName, const QString& title, const QString& filter, const QString& suffix);
    bool writeFile(const QString& path, const QByteArray& bytes);

    const TTrendBuffer& m_buffer;
    std::array<QCheckBox*, TTrendSeries::count> m_checks{};
    std::array<QLineSeries*, TTrendSeries::count> m_series{};
    std::vector<TGroup> m_groups;
    QWidget* m_charts = nullptr;
    QTimer* m_refresh = nullptr;
    std::uint64_t m_drawnRevision = ~std::uint64_t{0};
    TGuard m_guard = [](const std::function<void()>& work) { work(); };
};
