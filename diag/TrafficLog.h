#pragma once
// The traffic monitor's rows, bounded: at a fast poll the link makes several
// frames a second for hours, so the oldest rows are dropped past the bound
// and counted, and the view says how many. Rows keep their bytes only; their
// texts are made when shown, copied or saved. Rows stand in the order they
// came, but for a time-out: it is told when the wait ends, after whatever was
// heard meanwhile, and is put right under the request it ends.
#include "diag/FrameDescription.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

class TTrafficLog {
public:
    enum class TFilter : std::uint8_t { all, requests, replies, errors };

    // 5000 rows of about 150 bytes: under a megabyte, and about an hour of a
    // one-second poll's requests and replies.
    static constexpr std::size_t defaultCapacity = 5000;

    explicit TTrafficLog(std::size_t capacity = defaultCapacity);

    // Takes one event of the link; a TCP read may make several rows.
    void append(const TFrameEvent& event);
    // A row was put in before rows already there (a time-out under its
    // request): the row at 'serial' is new, and every row from there on
    // moved one serial up. Rows added at the end are not told.
    std::function<void(std::uint64_t serial)> onInserted;
    void clear();

    std::size_t size() const { return m_rows.size(); }
    std::size_t capacity() const { return m_capacity; }
    // Rows are numbered from the first ever appended: firstSerial() is the
    // oldest kept, endSerial() the next to come.
    std::uint64_t firstSerial() const { return m_firstSerial; }
    std::uint64_t endSerial() const { return m_firstSerial + m_rows.size(); }
    const TFrameDescription& at(std::uint64_t serial) const { return m_rows[serial - m_firstSerial]; }
    // Rows dropped for the bound since the last clear().
    std::uint64_t dropped() const { return m_dropped; }

    static bool matches(const TFrameDescription& row, TFilter filter);
    // The rows the filter keeps, one line each, columns separated by tabs.
    QString text(TFilter filter) const;
    // Writes text(filter) to 'path' (UTF-8) through TAtomicFile; false with
    // the reason in words in 'error' ("disco cheio"), the old file kept.
    bool saveText(const QString& path, TFilter filter, QString* error) const;

    // Memory held by the rows (their bytes and the log's own records).
    std::size_t heldBytes() const { return m_heldBytes; }

private:
    std::size_t m_capacity;
    std::deque<TFrameDescription> m_rows;
    std::uint64_t m_firstSerial = 0;
    std::uint64_t m_dropped = 0;
    std::size_t m_heldBytes = 0;
    TFrameDescription::TRequest m_request; // the last request, for the replies after it
    std::uint64_t m_requestSerial = UINT64_MAX; // its row
    // Whether a reply is due: one that comes when none is (after its request's
    // time-out, or a second one) is late. Unknown until the first request is seen.
    enum class TDue : std::uint8_t { unknown, due, answered } m_due = TDue::unknown;
    std::vector<std::uint8_t> m_carry;     // a TCP frame begun in the previous read
};
