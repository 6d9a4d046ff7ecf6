#pragma once
// Hands every frame event of the link in force to whoever listens: the traffic
// monitor, the session recorder, the link diagnostics. Publishing costs one
// test while nobody listens; events are built and delivered only when someone
// does. A replay publishes its recorded events here too, so a listener cannot
// tell a replay from a live link. UI thread only.
#include "link/FrameEvent.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TFrameBus {
public:
    using TListener = std::function<void(const TFrameEvent&)>;

    // Returns the listener's ticket for unsubscribe().
    int subscribe(TListener listener);
    void unsubscribe(int ticket);
    bool listened() const { return !m_listeners.empty(); }

    // Publishes an event stamped with the current time.
    void publish(TFrameKind kind, TFraming framing, const std::uint8_t* bytes, std::size_t size);
    void publish(TFrameKind kind, TFraming framing, const std::vector<std::uint8_t>& bytes)
    {
        publish(kind, framing, bytes.data(), bytes.size());
    }
    // Publishes an event as it stands, with its own time (a replay).
    void publish(const TFrameEvent& event);

    // The time of the last event published, live or replayed (0 before any).
    qint64 lastEventTimeMs() const { return m_lastTimeMs; }

private:
    struct TEntry {
        int ticket;
        TListener listener;
    };
    std::vector<TEntry> m_listeners;
    int m_nextTicket = 1;
    qint64 m_lastTimeMs = 0;
};
