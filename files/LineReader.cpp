/*
 * Splits a byte source into lines. next() looks for an LF from m_from, skipping the m_searched
 * bytes already known to hold none, and calls fill() only when none is found. Once a line runs too
 * long or the source fails, m_stopped makes every later call repeat that status without reading.
 */
#include "files/LineReader.h"

#include <algorithm>

namespace {
// Taken from the source at a time: a few lines of a recording.
constexpr qint64 chunkBytes = 16 * 1024;
} // namespace

TLineReader::TLineReader(TSource source, qsizetype maxLength) : m_source(std::move(source)), m_maxLength(maxLength) {}

bool TLineReader::fill()
{
    // What was handed out already goes, so the buffer never holds more than
    // one line and one chunk.
    m_buffer.remove(0, m_from);
    m_from = 0;
    const qsizetype at = m_buffer.size();
    m_buffer.resize(at + chunkBytes);
    const qint64 n = m_source(m_buffer.data() + at, chunkBytes);
    // A failed read returns -1, so the count is clamped to 0 and the bytes already held are kept.
    m_buffer.resize(at + std::max<qint64>(n, 0));
    if (n < 0)
        m_failed = true;
    else if (n == 0)
        m_atEnd = true;
    return n > 0;
}

TLineReader::TStatus TLineReader::next(QByteArray& line)
{
    line.clear();
    if (m_stopped)
        return m_failed ? TStatus::failed : TStatus::tooLong;
    for (;;) {
        // Thanks to m_searched, a long line spread over several chunks is scanned once instead of
        // from its start after each fill.
        const qsizetype lf = m_buffer.indexOf('\n', m_from + m_searched);
        const qsizetype length = (lf < 0 ? m_buffer.size() : lf) - m_from;
        // Tested before an LF is taken, so a line of exactly maxLength passes. A line with no end
        // is refused as soon as its unfinished part is too long: with limit 100 and no LF, the
        // first 16 KiB chunk gives tooLong.
        if (length > m_maxLength) {
            m_stopped = true;
            return TStatus::tooLong;
        }
        if (lf >= 0) {
            line = m_buffer.mid(m_from, length);
            m_from = lf + 1;
            m_searched = 0;
            return TStatus::line;
        }
        m_searched = length;
        if (m_atEnd || m_failed || !fill()) {
            if (m_failed) {
                m_stopped = true;
                return TStatus::failed;
            }
            // Bytes after the last LF come out as cutLine; the next call finds nothing left and
            // returns end.
            if (m_buffer.size() > m_from) {
                line = m_buffer.mid(m_from);
                m_from = m_buffer.size();
                m_searched = 0;
                return TStatus::cutLine;
            }
            return TStatus::end;
        }
    }
}
