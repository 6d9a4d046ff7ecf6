#pragma once
// The fleet's poll of the units on one line: one poll at a time and one
// request in flight, the units in turn, each when its interval has passed.
// The line may be shared (the window's session polls the unit in its panel
// every second on the same link): the fleet sends only while no other
// user's request waits, so another user's request waits at most for the one
// fleet request already on the wire. What the others read of the fleet's
// units keeps their rows too, and a unit read that way is not polled again
// before its interval. A line that fails is opened again after a pause;
// while it is down, each poll that falls due counts as one without a reply.
#include "fleet/FleetUnit.h"
#include "fleet/LineUser.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TFleetLine : public QObject {
    Q_OBJECT
public:
    // A line that failed (or that its other end closed) is opened again after this long.
    static constexpr int defaultReopenAfterMs = 10000;

    explicit TFleetLine(std::unique_ptr<TLineUser> link, QObject* parent = nullptr);
    ~TFleetLine() override;

    // A unit on this line (the caller keeps it, and it outlives the line).
    void add(TFleetUnit& unit);
    // Opens the line (unless open) and polls every unit now, then at its pace.
    void start();
    // Stops polling and lets the line go (it stays open for its other users).
    void stop();
    bool running() const { return m_running; }
    void setReopenAfterMs(int ms) { m_reopenAfterMs = ms; }

    TLineUser& link() { return *m_link; }
    const TLineUser& link() const { return *m_link; }

    // The time events and replies are stamped with (UTC: cheap to take, shown in local time).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    // A write on the operator's behalf (a panel key) to a unit of the line;
    // it leaves between the fleet's reads, and its outcome goes to onWriteDone.
    void write(const TLinkRequest& request);
    std::function<void(std::uint8_t unit, TWritePurpose purpose, const TLinkOutcome&)> onWriteDone;

    // A unit's row changed, with the events that raised (often none).
    std::function<void(TFleetUnit&, const TFleetUnit::TEvents&)> onUnitChanged;

private:
    struct TSlot {
        TFleetUnit* unit = nullptr;
        qint64 dueMs = 0; // on m_clock
    };

    // Starts the next poll that is due, if the line is free for it.
    void pump();
    // Sends the current poll's next read, or ends the poll.
    void sendStep();
    void armTimer();
    void ownRead(std::uint8_t unit, const TLinkOutcome& outcome);
    void othersRead(std::uint8_t unit, std::uint16_t first, const TLinkOutcome& outcome);
    void stateChanged(TLinkOpenState state);
    void changed(TFleetUnit& unit, const TFleetUnit::TEvents& events);
    // Another user's request waits on the line: the fleet gives way.
    bool othersWaiting() const;

    std::unique_ptr<TLineUser> m_link;
    std::vector<TSlot> m_slots;
    std::optional<std::size_t> m_current; // the slot being polled
    std::size_t m_next = 0;               // where the turn goes on
    bool m_inFlight = false;
    bool m_running = false;
    int m_reopenAfterMs = defaultReopenAfterMs;
    QElapsedTimer m_clock;
    QTimer m_due;
    QTimer m_reopen;
};
