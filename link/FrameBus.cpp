#include "link/FrameBus.h"

#include <QDateTime>

#include <algorithm>

int TFrameBus::subscribe(TListener listener)
{
    const int ticket = m_nextTicket++;
    m_listeners.push_back({ticket, std::move(listener)});
    return ticket;
}

void TFrameBus::unsubscribe(int ticket)
{
    std::erase_if(m_listeners, [ticket](const TEntry& e) { return e.ticket == ticket; });
}

void TFrameBus::publish(TFrameKind kind, TFraming framing, const std::uint8_t* bytes, std::size_t size)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_lastTimeMs = now;
    if (m_listeners.empty())
        return;
    TFrameEvent event;
    event.timeMs = now;
    event.kind = kind;
    event.framing = framing;
    if (size > 0)
        event.bytes.assign(bytes, bytes + size);
    publish(event);
}

void TFrameBus::publish(const TFrameEvent& event)
{
    m_lastTimeMs = event.timeMs;
    // A listener may unsubscribe (itself or another) while being called: each
    // is looked up again by its ticket, so one that left is not called.
    std::vector<int> tickets;
    tickets.reserve(m_listeners.size());
    for (const TEntry& e : m_listeners)
        tickets.push_back(e.ticket);
    for (const int ticket : tickets) {
        const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                     [ticket](const TEntry& e) { return e.ticket == ticket; });
        if (it == m_listeners.end())
            continue;
        const TListener listener = it->listener; // the entry may move if the list changes
        listener(event);
    }
}
