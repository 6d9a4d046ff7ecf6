/*
 * Turns each link event into TFrameDescription rows. A reply that comes when none is due is marked
 * late, and a time-out row goes right under its request's row. The deque is then trimmed from the
 * front to the capacity, advancing m_firstSerial and m_dropped. A kept row's serial therefore
 * stays fixed unless an insertion moves it.
 */
#include "diag/TrafficLog.h"

#include "files/AtomicFile.h"

// A capacity of 0 is taken as 1.
TTrafficLog::TTrafficLog(std::size_t capacity) : m_capacity(capacity > 0 ? capacity : 1) {}

void TTrafficLog::append(const TFrameEvent& event)
{
    if (event.kind == TFrameKind::sent) {
        m_request = TFrameDescription::requestOf(event);
        // Taken before the rows are added, so this is the serial of the request's first row.
        m_requestSerial = endSerial();
        m_due = TDue::due;
    } else if (event.kind == TFrameKind::noReply && m_due == TDue::due) {
        m_due = TDue::answered;
    }
    // Only TCP reads split frames; a serial event is one frame as the master heard it.
    std::vector<std::uint8_t>* carry = event.framing == TFraming::rtu ? &m_carry : nullptr;
    for (TFrameDescription& row : TFrameDescription::describe(event, m_request, carry)) {
        // Our unit's whole reply answers the request due if it has its shape;
        // any other (a second one, or one of an earlier request) is late.
        if (m_due != TDue::unknown && row.wholeReplyOf(m_request)) {
            if (m_due == TDue::due && row.answers(m_request))
                m_due = TDue::answered;
            else
                row.setLate();
        }
        m_heldBytes += row.heldBytes();
        // Example: the request is at serial 40 and rows 41 and 42 follow it. The time-out goes in
        // at 41, and the old 41 and 42 become 42 and 43. If the request row is no longer kept, or
        // nothing follows it, the row is appended instead.
        const std::uint64_t under = m_requestSerial + 1;
        if (event.kind == TFrameKind::noReply && m_requestSerial >= m_firstSerial && m_requestSerial < endSerial()
            && under < endSerial()) {
            m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(under - m_firstSerial), std::move(row));
            if (onInserted)
                onInserted(under);
        } else {
            m_rows.push_back(std::move(row));
        }
    }
    // Dropping from the front moves firstSerial; the kept rows keep their serials.
    while (m_rows.size() > m_capacity) {
        m_heldBytes -= m_rows.front().heldBytes();
        m_rows.pop_front();
        ++m_firstSerial;
        ++m_dropped;
    }
}

void TTrafficLog::clear()
{
    // Serials continue after a clear, so rows added later never reuse a cleared row's serial.
    m_firstSerial = endSerial();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_dropped = 0;
    m_heldBytes = 0;
}

bool TTrafficLog::matches(const TFrameDescription& row, TFilter filter)
{
    switch (filter) {
    case TFilter::all: return true;
    case TFilter::requests: return row.category() == TFrameDescription::TCategory::request;
    case TFilter::replies: return row.category() == TFrameDescription::TCategory::reply;
    case TFilter::errors: return row.category() == TFrameDescription::TCategory::error;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

QString TTrafficLog::text(TFilter filter) const
{
    QString out;
    for (const TFrameDescription& row : m_rows) {
        if (!matches(row, filter))
            continue;
        out += row.line();
        out += u'\n';
    }
    return out;
}

bool TTrafficLog::saveText(const QString& path, TFilter filter, QString* error) const
{
    const TAtomicFile::TError failure = TAtomicFile::save(path, text(filter).toUtf8());
    if (failure.failed() && error)
        *error = failure.reason();
    return !failure.failed();
}
