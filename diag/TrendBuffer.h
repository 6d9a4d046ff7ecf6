#pragma once
// The live measurements of the last minutes, kept for the trend view and its
// CSV export, with the controller's state changes as marks on the time axis.
// Bounded twice: by age, so the view shows the last minutes, and by count, so
// a fast poll cannot make it grow. Times are those of the link's events, so a
// replay keeps its recorded times. Plain logic, UI thread.
#include "diag/TrendSeries.h"

#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// One poll's measurements, kept as the register words they came in (exact,
// and small), in the order of TTrendSeries::all().
struct TTrendSample {
    qint64 timeMs = 0;
    std::array<std::uint16_t, TTrendSeries::count> words{};
    // Bit i set: series i has a value. A series whose register the reply did
    // not hold has none (a gap in its line and an empty CSV field).
    std::uint32_t present = 0;
    std::optional<std::uint16_t> stateCode;
    // Register 32130 with the state: the seconds of cool-down left in state 65.
    std::uint16_t coolingSeconds = 0;
    // The link closed or went silent between the sample before and this one:
    // no line joins the two, however close their times.
    bool afterBreak = false;

    bool has(std::size_t series) const { return (present >> series) & 1u; }
    double value(std::size_t series) const { return TTrendSeries::value(TTrendSeries::at(series), words[series]); }
    void set(std::size_t series, std::uint16_t word)
    {
        words[series] = word;
        present |= 1u << series;
    }
};

// A change of the controller's state (register 32147).
struct TTrendMark {
    qint64 timeMs = 0;
    std::uint16_t stateCode = 0;
    QString text; // the display's state text, trimmed; "Estado n" when the display shows none
};

class TTrendBuffer {
public:
    // What a technician looks back on after a fault: the last quarter of an hour.
    static constexpr qint64 defaultWindowMs = 15 * 60 * 1000;
    // 15 minutes at four samples a second: the one-second poll never reaches
    // it, a test-fast poll drops the oldest sooner. About 230 kB when full (64 bytes a sample).
    static constexpr std::size_t defaultMaxSamples = 3600;
    // State changes kept at most; a state flapping every poll must not grow them.
    static constexpr std::size_t maxMarks = 500;
    // Samples further apart than gapMs() have no data between them. It is
    // three and a half poll intervals (three polls in a row without values,
    // what the window's watchdog calls "Sem resposta"; the half absorbs a late
    // reply), and never less than this: a parameter read holds the live block
    // back two polls, and a fast poll's replies come no faster than the link's time-out.
    static constexpr qint64 minimumGapMs = 5000;
    static constexpr int defaultPollIntervalMs = 1000;

    explicit TTrendBuffer(qint64 windowMs = defaultWindowMs, std::size_t maxSamples = defaultMaxSamples);


    // The sample of a stored read reply: `words` are registers firstRegister...
    // Only the series whose registers the reply holds get a value. Nothing is
    // taken when the reply holds none of them.
    void addBlock(qint64 timeMs, std::uint16_t firstRegister, std::span<const std::uint16_t> words);
    // Adds one sample. A sample older than the newest one (a replay started again, the clock set
    // back) starts the buffer afresh: the time axis only moves forward.
    void add(const TTrendSample& sample);
    void clear();
    // The link closed or went silent: the next sample starts a new line.
    void interrupt() { m_interrupted = true; }
    // The poll interval the samples come at, which sets gapMs().
    void setPollIntervalMs(int intervalMs);
    qint64 gapMs() const { return m_gapMs; }

    const std::deque<TTrendSample>& samples() const { return m_samples; }
    const std::deque<TTrendMark>& marks() const { return m_marks; }
    // No line joins sample `index` to the one before it: they are more than
    // gapMs() apart, or the link was interrupted between them.
    bool breaksBefore(std::size_t index) const;
    // The spans between consecutive samples with a break between them, oldest first.
    std::vector<std::pair<qint64, qint64>> gaps() const;
    // The index of the first sample at or after `timeMs` (samples().size() when
    // none), by binary search: the samples are in time order.
    std::size_t indexAtOrAfter(qint64 timeMs) const;
    qint64 windowMs() const { return m_windowMs; }
    std::size_t maxSamples() const { return m_maxSamples; }
    // Grows with every change, so a view redraws only when there is something new.
    std::uint64_t revision() const { return m_revision; }

    // One header line, then one line per sample: the time in ISO 8601 with
    // milliseconds in `zone`, each series with '.' as the decimal point (empty
    // where it has no value), the state code and its text as the display showed it. Lines end in LF.
    QString csv(const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    static QString csvHeader();

    // The mark text of a state code, as the display's page 1 shows it.
    static QString stateMarkText(std::uint16_t stateCode, std::uint16_t coolingSeconds);

private:
    void dropOld();

    qint64 m_windowMs;
    std::size_t m_maxSamples;
    std::deque<TTrendSample> m_samples;
    std::deque<TTrendMark> m_marks;
    std::optional<std::uint16_t> m_lastState;
    std::uint64_t m_revision = 0;
    qint64 m_gapMs = minimumGapMs;
    bool m_interrupted = false;
};
