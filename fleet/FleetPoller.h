#pragma once
// Every registered unit polled in the background: the units grouped by line,
// each line polled by its own TFleetLine through the line pool (so the window
// and the gateway share the same links), one row per unit, and the events
// (alarm raised or cleared, silent or back) told to the notifier and kept in
// the alarm log. Headless: the overview and "r47ctl serve" show its rows.
#include "fleet/AlarmLog.h"
#include "fleet/FleetMember.h"
#include "fleet/FleetUnitStatus.h"
#include "link/ControllerLink.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

class TAlarmNotifier;
class TFleetLine;
class TFleetUnit;
class TLinePool;

class TFleetPoller : public QObject {
    Q_OBJECT
public:
    // How often a unit is polled unless its member says otherwise.
    static constexpr int defaultPollIntervalMs = 5000;

    explicit TFleetPoller(TLinePool& pool, QObject* parent = nullptr);
    ~TFleetPoller() override;

    // The units to poll, in the order of the rows; replaces the earlier ones
    // (and stops polling: start() again).
    void setMembers(const std::vector<TFleetMember>& members);
    // The units to poll from now on, keeping those that have not changed (their
    // rows, counters and lines go on as they were; a line still in use stays
    // open): the gateway's reload of its registry. Polling goes on if it was on.
    void reload(const std::vector<TFleetMember>& members);
    void setDefaultPollIntervalMs(int ms) { m_defaultIntervalMs = ms; }
    void setReopenAfterMs(int ms);
    // Told every event; not owned (nullptr: none).
    void setNotifier(TAlarmNotifier* notifier) { m_notifier = notifier; }

    void start();
    void stop();
    bool running() const { return m_running; }

    std::size_t size() const { return m_units.size(); }
    const TFleetUnitStatus& status(std::size_t index) const;
    std::vector<TFleetUnitStatus> statuses() const;
    std::size_t lineCount() const { return m_lines.size(); }

    // Presses a panel key of the unit (its code written to 20108, between the
    // fleet's reads); the outcome goes to onKeyDone. False when there is no such unit.
    bool pressKey(std::size_t index, std::uint8_t code);
    std::function<void(std::size_t index, std::uint8_t code, const TLinkOutcome& outcome)> onKeyDone;

    TAlarmLog& alarmLog() { return m_log; }
    const TAlarmLog& alarmLog() const { return m_log; }

    // A row changed (after every read of its unit, and when its line changes state).
    std::function<void(std::size_t index)> onUnitChanged;
    // An event, after the notifier and the log have it.
    std::function<void(const TFleetEvent& event)> onEvent;
    // The time events and replies are stamped with (UTC: cheap to take, shown in local time).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

private:
    void unitChanged(TFleetUnit& unit, const std::vector<TFleetEvent::TKind>& events);
    // One line per distinct line of the units, in the order they first appear.
    void buildLines();
    void keyDone(TFleetLine& line, std::uint8_t address, const TLinkOutcome& outcome);

    TLinePool& m_pool;
    TAlarmNotifier* m_notifier = nullptr;
    TAlarmLog m_log;
    int m_defaultIntervalMs = defaultPollIntervalMs;
    int m_reopenAfterMs = 0;
    bool m_running = false;
    // The units outlive the lines that poll them (declared first, gone last).
    std::vector<std::unique_ptr<TFleetUnit>> m_units;
    std::unordered_map<const TFleetUnit*, std::size_t> m_index;
    std::vector<std::unique_ptr<TFleetLine>> m_lines;
    std::unordered_map<const TFleetUnit*, TFleetLine*> m_lineOf;
    // Keys sent and not ended, per line and unit address: the code and the unit's index.
    std::vector<std::tuple<const TFleetLine*, std::uint8_t, std::uint8_t, std::size_t>> m_keys;
};
