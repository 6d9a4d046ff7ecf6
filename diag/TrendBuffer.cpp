/*
 * Keeps TTrendSample values in time order in a deque, with a TTrendMark for each state change.
 * addBlock picks a read reply's registers into a sample. add appends the sample, flags a break
 * after interrupt(), records a mark when the state code changes, and trims by age and count
 * through dropOld. breaksBefore and gaps derive line breaks from afterBreak and m_gapMs, and csv
 * writes the held samples with their state texts.
 */
#include "diag/TrendBuffer.h"

#include "panel/DisplayDecode.h"

#include <QDateTime>

#include <algorithm>

TTrendBuffer::TTrendBuffer(qint64 windowMs, std::size_t maxSamples)
    : m_windowMs(windowMs), m_maxSamples(std::max<std::size_t>(1, maxSamples))
{
    // One second gives 5,000 ms, equal to the initial m_gapMs, so the revision stays 0.
    setPollIntervalMs(defaultPollIntervalMs);
}

void TTrendBuffer::setPollIntervalMs(int intervalMs)
{
    // Example: 2,000 ms gives 7,000; 1,000 ms gives 3,500, which is raised to 5,000. The revision
    // moves only when the gap changes.
    const qint64 gap = std::max(minimumGapMs, static_cast<qint64>(intervalMs) * 7 / 2);
    if (gap == m_gapMs)
        return;
    m_gapMs = gap;
    ++m_revision;
}

void TTrendBuffer::addBlock(qint64 timeMs, std::uint16_t firstRegister, std::span<const std::uint16_t> words)
{
    const auto word = [&](std::uint16_t registerNumber) -> std::optional<std::uint16_t> {
        // Registers below firstRegister or past the last word give nothing: with firstRegister
        // 32100 and 40 words, 32147 would be offset 47 and is absent.
        if (registerNumber < firstRegister || registerNumber - firstRegister >= static_cast<int>(words.size()))
            return std::nullopt;
        return words[registerNumber - firstRegister];
    };
    TTrendSample sample;
    sample.timeMs = timeMs;
    for (std::size_t i = 0; i < TTrendSeries::count; ++i)
        if (const auto w = word(TTrendSeries::at(i).registerNumber))
            sample.set(i, *w);
    sample.stateCode = word(TTrendSeries::stateRegister);
    sample.coolingSeconds = word(TTrendSeries::coolingRegister).value_or(0);
    // A reply with neither a series nor the state code leaves the buffer untouched, revision
    // included.
    if (sample.present == 0 && !sample.stateCode)
        return;
    add(sample);
}

void TTrendBuffer::add(const TTrendSample& sample)
{
    // Restarting keeps the deque sorted, which indexAtOrAfter's binary search relies on.
    if (!m_samples.empty() && sample.timeMs < m_samples.back().timeMs)
        clear();
    m_samples.push_back(sample);
    // The first sample has no line before it to break.
    m_samples.back().afterBreak = m_interrupted && m_samples.size() > 1;
    m_interrupted = false;
    // A sample without a state code neither marks nor forgets m_lastState, so the same state after
    // a gap makes no new mark.
    if (sample.stateCode && sample.stateCode != m_lastState) {
        m_marks.push_back({sample.timeMs, *sample.stateCode, stateMarkText(*sample.stateCode, sample.coolingSeconds)});
        m_lastState = sample.stateCode;
    }
    // dropOld reads front and back without checking for empty; the sample just pushed keeps the
    // deque non-empty.
    dropOld();
    ++m_revision;
}

void TTrendBuffer::clear()
{
    m_samples.clear();
    m_marks.clear();
    m_lastState.reset();
    m_interrupted = false;
    ++m_revision;
}

void TTrendBuffer::dropOld()
{
    const qint64 oldest = m_samples.back().timeMs - m_windowMs;
    // With a nonnegative window, the loop stops by the newest sample at the latest: that sample is
    // never older than oldest, and m_maxSamples is at least 1.
    while (m_samples.size() > m_maxSamples || m_samples.front().timeMs < oldest)
        m_samples.pop_front();
    // A mark stays while a sample of its time does: the axis starts at the oldest sample.
    const qint64 first = m_samples.front().timeMs;
    // Marks older than the oldest kept sample go with it, and above 500 marks the oldest are
    // dropped too.
    while (!m_marks.empty() && (m_marks.size() > maxMarks || m_marks.front().timeMs < first))
        m_marks.pop_front();
}

bool TTrendBuffer::breaksBefore(std::size_t index) const
{
    // Index 0, or an index past the end, never breaks.
    return index > 0 && index < m_samples.size()
        && (m_samples[index].afterBreak || m_samples[index].timeMs - m_samples[index - 1].timeMs > m_gapMs);
}

std::vector<std::pair<qint64, qint64>> TTrendBuffer::gaps() const
{
    std::vector<std::pair<qint64, qint64>> spans;
    for (std::size_t i = 1; i < m_samples.size(); ++i)
        if (breaksBefore(i))
            spans.emplace_back(m_samples[i - 1].timeMs, m_samples[i].timeMs);
    return spans;
}

std::size_t TTrendBuffer::indexAtOrAfter(qint64 timeMs) const
{
    const auto at = std::lower_bound(m_samples.begin(), m_samples.end(), timeMs,
                                     [](const TTrendSample& sample, qint64 t) { return sample.timeMs < t; });
    return static_cast<std::size_t>(at - m_samples.begin());
}

QString TTrendBuffer::stateMarkText(std::uint16_t stateCode, std::uint16_t coolingSeconds)
{
    const QString text = TDisplayDecode::stateText(stateCode, coolingSeconds).simplified();
    // Used when the display's text is empty or only spaces, giving for example "Estado 65".
    return text.isEmpty() ? QStringLiteral("Estado %1").arg(stateCode) : text;
}

QString TTrendBuffer::csvHeader()
{
    QString header = QStringLiteral("Hora");
    for (const TTrendSeriesInfo& series : TTrendSeries::all())
        header += u',' + QString::fromUtf8(series.caption) + QStringLiteral(" (") + TTrendSeries::unitSymbol(series.unit)
            + u')';
    return header + QStringLiteral(",Código de estado,Estado\n");
}

QString TTrendBuffer::csv(const QTimeZone& zone) const
{
    QString out = csvHeader();
    // Reserves about 160 characters a line, so the string does not keep regrowing.
    out.reserve(out.size() + static_cast<qsizetype>(m_samples.size()) * 160);
    for (const TTrendSample& sample : m_samples) {
        out += QDateTime::fromMSecsSinceEpoch(sample.timeMs, zone).toString(Qt::ISODateWithMs);
        for (std::size_t i = 0; i < TTrendSeries::count; ++i) {
            out += u',';
            if (sample.has(i))
                // QString::number always writes '.', whatever the locale.
                out += QString::number(sample.value(i), 'f', TTrendSeries::at(i).decimals);
        }
        // Every line has the same number of fields: "code,text" with a state, two empty fields
        // without one, so such a line ends in ",,".
        out += u',';
        if (sample.stateCode)
            out += QString::number(*sample.stateCode) + u',' + stateMarkText(*sample.stateCode, sample.coolingSeconds);
        else
            out += u',';
        out += u'\n';
    }
    return out;
}
