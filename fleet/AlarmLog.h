#pragma once
// The fleet's events, kept for the operator to look back on and to export:
// time, unit, event and the controller's state line, as CSV a spreadsheet
// opens as it is (RFC 4180: every field that holds a comma, a quote or a line
// break is quoted, quotes doubled; lines end in CR LF).
#include "fleet/FleetEvent.h"
#include "files/AtomicFile.h"

#include <QString>

#include <deque>

class TAlarmLog {
public:
    // Events kept at most; the oldest go first. A unit that flaps between
    // alarm and normal for days must not grow the program without end.
    static constexpr std::size_t maxEvents = 10000;

    void add(const TFleetEvent& event);
    void clear() { m_events.clear(); }
    const std::deque<TFleetEvent>& events() const { return m_events; }
    std::size_t size() const { return m_events.size(); }

    // The whole log as CSV, the header first.
    QString csv() const;
    // Writes csv() to the file (UTF-8 with a byte-order mark, so a
    // spreadsheet reads the accents right), whole or not at all.
    TAtomicFile::TError save(const QString& path) const;

    // One field as CSV writes it.
    static QString csvField(const QString& text);
    // The time as written: local time with its offset from UTC, to the second
    // ("2026-03-14T09:26:53-03:00").
    static QString timeText(const QDateTime& time);

private:
    std::deque<TFleetEvent> m_events;
};
