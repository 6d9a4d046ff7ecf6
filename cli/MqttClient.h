#pragma once
// The broker connection, on libmosquitto's own network thread
// (mosquitto_loop_start): it connects, keeps the connection alive and
// reconnects with a doubling delay by itself. Its callbacks only post to
// this object, so every signal here is emitted on the Qt thread and nothing
// in the event loop waits for the network.
//
// The library would keep every message published while the broker is away,
// and every one beyond its in-flight window, without limit. So messages wait
// in a TMqttQueue instead and go to the library only while it is connected
// and fewer than maxInFlight wait for the broker's acknowledgement.
#include "cli/BrokerAddress.h"
#include "cli/MqttMessage.h"
#include "cli/MqttQueue.h"

#include <QObject>
#include <QTimer>

#include <set>
#include <vector>

struct mosquitto;

struct TMqttSettings {
    TBrokerAddress broker;
    QString password;  // used with a user name only
    QString caFile;    // mqtts: the authority to trust; empty: the system's
    QString clientId;
    TMqttMessage will; // published by the broker when the connection dies unclosed; none when its topic is empty
    int keepAliveS = 30;
    // The reconnect delay starts at the first and doubles up to the second.
    unsigned reconnectMinS = 1;
    unsigned reconnectMaxS = 30;
};

class TMqttClient : public QObject {
    Q_OBJECT
public:
    // Messages handed to the library and not yet acknowledged. Enough to keep
    // a slow link busy; small enough that what the library holds stays small.
    static constexpr std::size_t maxInFlight = 32;

    explicit TMqttClient(TMqttSettings settings, QObject* parent = nullptr);
    ~TMqttClient() override;

    // Starts connecting in the background. False, with error(), when the
    // settings cannot work (a CA file that cannot be read): a broker that is
    // away is no error, it is tried again.
    bool start();
    const QString& error() const { return m_error; }

    void publish(TMqttMessage message);
    // Subscribed now if connected, and again at every reconnect.
    void subscribe(const QByteArray& filter, int qos = 1);
    // The last words: sent at once if connected, their acknowledgements waited
    // for up to waitMs, then the connection closed without its will. closed()
    // follows, at once when there is no connection.
    void close(const std::vector<TMqttMessage>& last, int waitMs);

    bool isConnected() const { return up; }
    const TMqttQueue& queue() const { return waiting; }
    std::size_t inFlight() const { return unacknowledged.size(); }

signals:
    void connected();
    // The broker refused the connection (bad user or password, not authorised).
    void refused(const QString& reason);
    void disconnected(const QString& reason);
    void messageArrived(const QByteArray& topic, const QByteArray& payload, bool retained);
    void closed();

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onMessage(mosquitto*, void* self, const struct mosquitto_message* message);

    void connectedNow(int rc);
    void disconnectedNow(int rc);
    void acknowledged(int mid);
    void drain();
    bool send(const TMqttMessage& message, int* mid);
    bool connectOnce();
    void finishClose();
    void stopLoop();

    TMqttSettings settings;
    mosquitto* handle = nullptr;
    bool looping = false;
    bool up = false;
    bool closing = false;
    TMqttQueue waiting;
    std::set<int> unacknowledged;
    std::set<int> lastWords;
    std::vector<std::pair<QByteArray, int>> subscriptions;
    QTimer closeTimer;
    QTimer retryTimer;
    unsigned retryDelayS = 0;
    QString m_error;
};
