/*
 * Every topic is <prefix>/<slug>/<leaf>, joined and encoded as UTF-8. The gateway's own
 * availability is the unit path with the slug "gateway", and the key filter is the unit path with
 * the slug "+". keySetUnit undoes that join for incoming key presses. The constructor keeps the
 * prefix as given, and checkPrefix is the only test of it.
 */
#include "cli/GatewayTopics.h"

TGatewayTopics::TGatewayTopics(QString prefix) : m_prefix(std::move(prefix)) {}

QString TGatewayTopics::checkPrefix(const QString& prefix)
{
    if (prefix.isEmpty())
        return QStringLiteral("--mqtt-prefix: the prefix is empty");
    if (prefix.contains(u'+') || prefix.contains(u'#') || prefix.contains(QChar(0)))
        return QStringLiteral("--mqtt-prefix: \"%1\" holds a wildcard (+ or #), which no topic may").arg(prefix);
    // A slash at either end, or two slashes together, make an empty level: the prefix "r47/" would
    // give "r47//unit/state".
    if (prefix.startsWith(u'/') || prefix.endsWith(u'/') || prefix.contains(QStringLiteral("//")))
        return QStringLiteral("--mqtt-prefix: \"%1\" has an empty level").arg(prefix);
    return {};
}

QByteArray TGatewayTopics::unitTopic(const QString& slug, const char* leaf) const
{
    return (m_prefix + u'/' + slug + u'/' + QLatin1String(leaf)).toUtf8();
}

QByteArray TGatewayTopics::state(const QString& slug) const { return unitTopic(slug, "state"); }
QByteArray TGatewayTopics::availability(const QString& slug) const { return unitTopic(slug, "availability"); }
QByteArray TGatewayTopics::event(const QString& slug) const { return unitTopic(slug, "event"); }
QByteArray TGatewayTopics::keySet(const QString& slug) const { return unitTopic(slug, "key/set"); }
QByteArray TGatewayTopics::gatewayAvailability() const { return unitTopic(QStringLiteral("gateway"), "availability"); }
QByteArray TGatewayTopics::keySetFilter() const { return unitTopic(QStringLiteral("+"), "key/set"); }

std::optional<QString> TGatewayTopics::keySetUnit(const QByteArray& topic) const
{
    const QString text = QString::fromUtf8(topic);
    const QString head = m_prefix + u'/';
    const QString tail = QStringLiteral("/key/set");
    // The length test requires at least one character between head and tail. With the prefix
    // "r47", "r47/key/set" matches both ends, but it has 11 characters against 4 + 8, so it is
    // refused.
    if (!text.startsWith(head) || !text.endsWith(tail) || text.size() <= head.size() + tail.size())
        return std::nullopt;
    const QString slug = text.mid(head.size(), text.size() - head.size() - tail.size());
    // A slash inside means more than one level, as in "r47/a/b/key/set", and such a topic names no
    // single unit.
    if (slug.contains(u'/'))
        return std::nullopt;
    return slug;
}
