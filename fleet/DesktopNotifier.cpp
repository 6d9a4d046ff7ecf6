/*
 * Turns each fleet event into a freedesktop Notify call on a D-Bus connection. The title is the
 * unit and the event's kind, and the text is the controller's state line. notify() does nothing
 * while the bus is unconnected, and m_sent counts only the calls the bus accepted.
 */
#include "fleet/DesktopNotifier.h"

#include <QDBusMessage>
#include <QVariantMap>

TDesktopNotifier::TDesktopNotifier() : m_bus(QDBusConnection::sessionBus()) {}

TDesktopNotifier::TDesktopNotifier(const QDBusConnection& bus) : m_bus(bus) {}

QString TDesktopNotifier::summary(const TFleetEvent& event)
{
    return QStringLiteral("%1: %2").arg(event.unit, event.kindText());
}

QString TDesktopNotifier::body(const TFleetEvent& event)
{
    return event.stateText;
}

std::uint8_t TDesktopNotifier::urgency(const TFleetEvent& event)
{
    return event.kind == TFleetEvent::TKind::alarmRaised || event.kind == TFleetEvent::TKind::wentSilent ? 2 : 1;
}

void TDesktopNotifier::notify(const TFleetEvent& event)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgency(event))));
    // Urgency 2 (alarm raised, or a unit gone silent) also picks the warning icon. Every other
    // kind gets the information icon.
    const bool bad = urgency(event) == 2;
    // Notify's arguments in order: application name, replaces-id 0 (always a new notification),
    // icon, summary, body, no actions, the hints, and timeout -1 (the server's default).
    call << QStringLiteral("R47 Series Remote") << 0u
         << (bad ? QStringLiteral("dialog-warning") : QStringLiteral("dialog-information")) << summary(event)
         << body(event) << QStringList() << hints << -1;
    // No reply is awaited: a notification daemon that is not there must not hold anyone up.
    call.setAutoStartService(true);
    if (m_bus.send(call))
        ++m_sent;
}
