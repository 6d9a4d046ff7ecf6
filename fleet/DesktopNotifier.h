#pragma once
// The fleet's events as desktop notifications: the freedesktop notification
// service on the session bus (org.freedesktop.Notifications, Notify). Sent
// without waiting for the reply, so a slow or absent notification daemon
// never holds the window up; with no session bus at all (a server, a
// service without a desktop) nothing is sent and nothing is said.
#include "fleet/AlarmNotifier.h"

#include <QDBusConnection>

#include <cstdint>

class TDesktopNotifier : public TAlarmNotifier {
public:
    // On the session bus.
    TDesktopNotifier();
    // On the given bus (a private one in tests).
    explicit TDesktopNotifier(const QDBusConnection& bus);

    void notify(const TFleetEvent& event) override;

    // The bus is there to send on.
    bool available() const { return m_bus.isConnected(); }
    // Notifications handed to the bus.
    std::uint64_t sent() const { return m_sent; }

    // How each event is shown: its title and its text.
    static QString summary(const TFleetEvent& event);
    static QString body(const TFleetEvent& event);
    // The notification's urgency: 2 (critical) for an alarm or a silent unit, 1 otherwise.
    static std::uint8_t urgency(const TFleetEvent& event);

private:
    QDBusConnection m_bus;
    std::uint64_t m_sent = 0;
};
