#pragma once
// The gateway's topic names, from one prefix (--mqtt-prefix, "r47" unless
// given): <prefix>/<unit>/state, availability, event and key/set, and the
// gateway's own <prefix>/gateway/availability. One place builds and reads
// them, so what is published and what is subscribed cannot drift apart.
#include <QByteArray>
#include <QString>

#include <optional>

class TGatewayTopics {
public:
    static constexpr const char* defaultPrefix = "r47";

    explicit TGatewayTopics(QString prefix = QString::fromLatin1(defaultPrefix));

    // An empty prefix, one with + or # in it, or one that starts or ends with
    // "/" is refused with the reason; an empty text when it is good.
    static QString checkPrefix(const QString& prefix);

    const QString& prefix() const { return m_prefix; }
    QByteArray state(const QString& slug) const;
    QByteArray availability(const QString& slug) const;
    QByteArray event(const QString& slug) const;
    QByteArray keySet(const QString& slug) const;
    QByteArray gatewayAvailability() const;
    // <prefix>/+/key/set: what the gateway subscribes to.
    QByteArray keySetFilter() const;
    // The unit's slug of a <prefix>/<unit>/key/set topic; nothing for any other topic.
    std::optional<QString> keySetUnit(const QByteArray& topic) const;

private:
    QByteArray unitTopic(const QString& slug, const char* leaf) const;

    QString m_prefix;
};
