#pragma once
// What the gateway says on MQTT, and the one thing it may be told. Each
// unit's state (the JSON of "r47ctl status --json"), availability and
// events, Home Assistant discovery when asked, and the gateway's own
// availability, whose "offline" the broker also holds as the gateway's will.
//
// A panel key may be pressed from <prefix>/<unit>/key/set, only when all of
// these hold: the command line allows keys, the broker connection is
// authenticated (so the broker's access rules decide who may publish there),
// the registry marks the unit "keys": true, and the message is not a
// retained one (which would press the key again at every restart). Every
// press and every refusal is logged. Parameters are never written from MQTT.
#include "cli/GatewayEvent.h"
#include "cli/GatewayLog.h"
#include "cli/GatewayTopics.h"
#include "cli/GatewayUnit.h"
#include "cli/MqttMessage.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TMqttClient;

struct TMqttGatewayOptions {
    TGatewayTopics topics;
    bool haDiscovery = false;
    bool allowKeys = false;
    // The broker user the gateway connects as; empty: not authenticated.
    QString brokerUser;
};

class TMqttGateway : public QObject {
    Q_OBJECT
public:
    static constexpr const char* online = "online";
    static constexpr const char* offline = "offline";

    TMqttGateway(TMqttClient& client, TMqttGatewayOptions options, const TGatewayLog& log, QObject* parent = nullptr);

    // The gateway's "online" (again after every reconnect) and the key subscription.
    void start();
    // The unit's state when both blocks are whole, its availability when it
    // changed, and its discovery the first time.
    void updateUnit(const TGatewayUnit& unit);
    void publishEvent(const TGatewayEvent& event);
    // A unit gone from the registry: its retained state, availability and
    // discovery are cleared on the broker.
    void removeUnit(const QString& slug);
    // "offline" for every unit and for the gateway: the last words before a
    // clean stop (the will only covers a connection that dies).
    std::vector<TMqttMessage> farewell() const;

    // The key's code from a key/set payload's key: a digit "0".."9" or the
    // key's legend ("START", "reset alarme", "RESET_ALARME").
    static std::optional<std::uint8_t> keyCode(const QString& key);
    static QByteArray statePayload(const TGatewayUnit& unit);
    static QByteArray eventPayload(const TGatewayEvent& event);

    // Presses the key on the unit's session; wired by whoever owns the sessions.
    std::function<void(const QString& slug, std::uint8_t code)> pressKey;

signals:
    void keyPressed(const QString& slug, int code, const QString& sender);
    void keyRefused(const QString& topic, const QString& reason);

private:
    void keyMessage(const QByteArray& topic, const QByteArray& payload, bool retained);

    TMqttClient& client;
    TMqttGatewayOptions options;
    const TGatewayLog& log;
    struct TKnown {
        QString name;
        bool keys = false;
        std::optional<bool> up; // as last published
        QDateTime stateOf;      // the reply the state last published came from
        bool discovered = false;
    };
    QHash<QString, TKnown> known;
};
