#pragma once
// The lines of a stream of bytes, one at a time, each at most a given length.
// A file with no line end in it (a damaged recording, a sparse file, a
// device) is given up after that many bytes instead of being gathered whole
// into memory, and the caller knows at which line it happened.
#include <QByteArray>

#include <cstdint>
#include <functional>

class TLineReader {
public:
    // Reads up to size bytes into data: the count, 0 at the end, -1 on failure.
    using TSource = std::function<qint64(char* data, qint64 size)>;

    enum class TStatus : std::uint8_t {
        line,    // a line, without its LF (a CR before it is kept)
        cutLine, // the last piece, which no LF ends
        end,     // nothing more
        tooLong, // a line longer than the limit; nothing follows
        failed,  // the source failed; nothing follows
    };

    TLineReader(TSource source, qsizetype maxLength);

    TStatus next(QByteArray& line);

private:
    // Takes one more chunk from the source; false at its end or on failure.
    bool fill();

    TSource m_source;
    qsizetype m_maxLength;
    QByteArray m_buffer;
    qsizetype m_from = 0;     // start of the next line in m_buffer
    qsizetype m_searched = 0; // bytes past m_from known to hold no LF
    bool m_atEnd = false;
    bool m_failed = false;
    bool m_stopped = false;
};
