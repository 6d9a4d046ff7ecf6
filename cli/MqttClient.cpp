/*
 * Wraps a libmosquitto client. The library's network thread owns the connection, and every library
 * callback copies its arguments and queues a call onto the Qt thread, where all of this object's
 * state lives. Outgoing messages go into the waiting queue, and drain sends them while fewer than
 * maxInFlight QoS>0 publishes await acknowledgement. Subscriptions are remembered and replayed on
 * each connect. close sends last messages, waits for their acknowledgements or a timeout, then
 * stops the loop and emits closed.
 */
#include "cli/MqttClient.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace {
void initLibrary()
{
    // call_once makes mosquitto_lib_init run once per process, however many clients are started.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString connackText(int rc)
{
    return QString::fromUtf8(mosquitto_connack_string(rc));
}
} // namespace

TMqttClient::TMqttClient(TMqttSettings s, QObject* parent) : QObject(parent), settings(std::move(s))
{
    closeTimer.setSingleShot(true);
    connect(&closeTimer, &QTimer::timeout, this, &TMqttClient::finishClose);
    retryTimer.setSingleShot(true);
    // A retry that comes due after close has begun does nothing.
    connect(&retryTimer, &QTimer::timeout, this, [this] {
        if (!closing)
            connectOnce();
    });
}

TMqttClient::~TMqttClient()
{
    // The network thread is stopped before the handle is destroyed, so the thread no longer uses
    // the handle by then.
    stopLoop();
    if (handle)
        mosquitto_destroy(handle);
}

bool TMqttClient::start()
{
    initLibrary();
    const QByteArray id = settings.clientId.toUtf8();
    // Clean session is on. The object itself is passed as the library's user data, which every
    // static callback below receives as self.
    handle = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    if (!handle) {
        m_error = QStringLiteral("cannot set up the MQTT client");
        return false;
    }
    mosquitto_int_option(handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // A state leaves as soon as it is published: without this the system holds
    // small packets back for the broker's acknowledgement of the last one
    // (tens of milliseconds on every state).
    mosquitto_int_option(handle, MOSQ_OPT_TCP_NODELAY, 1);
    const TBrokerAddress& broker = settings.broker;
    if (!broker.user().isEmpty()) {
        const QByteArray user = broker.user().toUtf8();
        const QByteArray password = settings.password.toUtf8();
        // An empty password is passed as null, so only the user name is sent.
        mosquitto_username_pw_set(handle, user.constData(), settings.password.isEmpty() ? nullptr : password.constData());
    }
    if (!settings.will.topic.isEmpty()) {
        const TMqttMessage& w = settings.will;
        mosquitto_will_set(handle, w.topic.constData(), static_cast<int>(w.payload.size()), w.payload.constData(), w.qos,
                           w.retained);
    }
    if (broker.tls()) {
        const QByteArray ca = settings.caFile.toLocal8Bit();
        // Without --mqtt-ca, the broker's certificate is checked against the system directory
        // /etc/ssl/certs.
        const int rc = settings.caFile.isEmpty()
                           ? mosquitto_tls_set(handle, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                           : mosquitto_tls_set(handle, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            m_error = QStringLiteral("--mqtt-ca %1: %2").arg(settings.caFile, QString::fromUtf8(mosquitto_strerror(rc)));
            return false;
        }
    }
    mosquitto_reconnect_delay_set(handle, settings.reconnectMinS, settings.reconnectMaxS, true);
    mosquitto_connect_callback_set(handle, &TMqttClient::onConnect);
    mosquitto_disconnect_callback_set(handle, &TMqttClient::onDisconnect);
    mosquitto_publish_callback_set(handle, &TMqttClient::onPublish);
    mosquitto_message_callback_set(handle, &TMqttClient::onMessage);
    return connectOnce();
}

bool TMqttClient::connectOnce()
{
    // Once the library has a connection under way, its network thread
    // reconnects by itself whenever it drops; a first attempt that fails at
    // once (a broker that is down) is tried again from here, with the same
    // doubling delay.
    const TBrokerAddress& broker = settings.broker;
    const QByteArray host = broker.host().toUtf8();
    const int rc = mosquitto_connect_async(handle, host.constData(), broker.port(), settings.keepAliveS);
    // Invalid arguments such as a bad host are final, and start fails. Every other error is
    // retried.
    if (rc == MOSQ_ERR_INVAL) {
        m_error = QStringLiteral("%1: %2").arg(broker.text(), QString::fromUtf8(mosquitto_strerror(rc)));
        return false;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        const QString why = rc == MOSQ_ERR_ERRNO ? qt_error_string(errno) : QString::fromUtf8(mosquitto_strerror(rc));
        // retryDelayS is 0 only before the first failure, so only that first failure emits
        // disconnected. With a minimum of 1 s and a maximum of 60 s, the retry delays run 1, 2, 4,
        // ..., 32, 60, 60.
        if (retryDelayS == 0)
            emit disconnected(QStringLiteral("%1: %2").arg(broker.text(), why));
        retryDelayS = retryDelayS == 0 ? settings.reconnectMinS : std::min(retryDelayS * 2, settings.reconnectMaxS);
        retryTimer.start(static_cast<int>(retryDelayS * 1000));
        return true;
    }
    if (mosquitto_loop_start(handle) != MOSQ_ERR_SUCCESS) {
        m_error = QStringLiteral("cannot start the MQTT network thread");
        return false;
    }
    // Marks the thread as running, so stopLoop knows to stop it.
    looping = true;
    return true;
}

// ---- the network thread: post and return ----

void TMqttClient::onConnect(mosquitto*, void* self, int rc)
{
    auto* client = static_cast<TMqttClient*>(self);
    // The callback only posts and returns. connectedNow then runs on the Qt thread when the event
    // loop gets to it.
    QMetaObject::invokeMethod(client, [client, rc] { client->connectedNow(rc); }, Qt::QueuedConnection);
}

void TMqttClient::onDisconnect(mosquitto*, void* self, int rc)
{
    auto* client = static_cast<TMqttClient*>(self);
    QMetaObject::invokeMethod(client, [client, rc] { client->disconnectedNow(rc); }, Qt::QueuedConnection);
}

void TMqttClient::onPublish(mosquitto*, void* self, int mid)
{
    auto* client = static_cast<TMqttClient*>(self);
    QMetaObject::invokeMethod(client, [client, mid] { client->acknowledged(mid); }, Qt::QueuedConnection);
}

void TMqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* client = static_cast<TMqttClient*>(self);
    // The topic and payload are copied here because the library's message is only valid during the
    // callback.
    const QByteArray topic(message->topic);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    const bool retained = message->retain;
    QMetaObject::invokeMethod(
        client, [client, topic, payload, retained] { emit client->messageArrived(topic, payload, retained); },
        Qt::QueuedConnection);
}

// ---- the Qt thread ----

void TMqttClient::connectedNow(int rc)
{
    if (rc != 0) {
        // A refusal in the CONNACK leaves up false, and the broker's reason is given as readable
        // text.
        emit refused(connackText(rc));
        return;
    }
    up = true;
    // What the library still holds from before it resends by itself; the
    // window counts from the new connection.
    unacknowledged.clear();
    // Subscriptions are replayed before anything queued is sent. With a clean session, the broker
    // holds none from before.
    for (const auto& [filter, qos] : subscriptions)
        mosquitto_subscribe(handle, nullptr, filter.constData(), qos);
    waiting.resendRetained();
    drain();
    emit connected();
}

void TMqttClient::disconnectedNow(int rc)
{
    const bool wasUp = up;
    up = false;
    // A disconnect that close caused is expected and is not reported.
    if (closing)
        return;
    // Only the loss of a working connection is reported. Failed reconnects while down emit nothing
    // further.
    if (wasUp)
        emit disconnected(QString::fromUtf8(rc == 0 ? "closed" : mosquitto_strerror(rc)));
}

void TMqttClient::acknowledged(int mid)
{
    unacknowledged.erase(mid);
    if (closing) {
        lastWords.erase(mid);
        // The isActive check skips finishClose when the timer has already fired and run it, so
        // closed is not emitted twice.
        if (lastWords.empty() && closeTimer.isActive()) {
            closeTimer.stop();
            finishClose();
        }
        return;
    }
    drain();
}

bool TMqttClient::send(const TMqttMessage& m, int* mid)
{
    // An empty payload is sent as null with length 0.
    return mosquitto_publish(handle, mid, m.topic.constData(), static_cast<int>(m.payload.size()),
                             m.payload.isEmpty() ? nullptr : m.payload.constData(), m.qos, m.retained) ==
           MOSQ_ERR_SUCCESS;
}

void TMqttClient::drain()
{
    // The loop stops when the link is down, a close has begun, or the window is full. Each
    // acknowledgement calls drain again to refill the window.
    while (up && !closing && unacknowledged.size() < maxInFlight) {
        std::optional<TMqttMessage> m = waiting.take();
        if (!m)
            return;
        int mid = 0;
        if (!send(*m, &mid)) {
            // Lost between the network thread and us: it waits for the reconnect.
            waiting.put(std::move(*m));
            return;
        }
        // Only QoS>0 publishes count against the window.
        if (m->qos > 0)
            unacknowledged.insert(mid);
    }
}

void TMqttClient::publish(TMqttMessage message)
{
    waiting.put(std::move(message));
    drain();
}

void TMqttClient::subscribe(const QByteArray& filter, int qos)
{
    // The filter is kept even while down, so connectedNow subscribes to it once a connection is
    // made.
    subscriptions.emplace_back(filter, qos);
    if (up)
        mosquitto_subscribe(handle, nullptr, filter.constData(), qos);
}

void TMqttClient::close(const std::vector<TMqttMessage>& last, int waitMs)
{
    // A second close does nothing.
    if (closing)
        return;
    closing = true;
    // While down, the last messages are not sent, and the close finishes at once.
    if (up) {
        for (const TMqttMessage& m : last) {
            int mid = 0;
            if (send(m, &mid) && m.qos > 0)
                lastWords.insert(mid);
        }
    }
    if (lastWords.empty()) {
        // Queued, so closed is emitted after close has returned rather than from inside it.
        QMetaObject::invokeMethod(this, &TMqttClient::finishClose, Qt::QueuedConnection);
        return;
    }
    // Whichever comes first, the last acknowledgement or the timer, finishes the close.
    closeTimer.start(waitMs);
}

void TMqttClient::finishClose()
{
    // Stopping the retry timer keeps a pending reconnect from firing after closed.
    retryTimer.stop();
    stopLoop();
    up = false;
    emit closed();
}

void TMqttClient::stopLoop()
{
    if (!looping)
        return;
    looping = false;
    // A DISCONNECT tells the broker to drop the will; then the network
    // thread ends (a reconnect delay in progress is cut short).
    mosquitto_disconnect(handle);
    // Called with force false, so after the disconnect this waits for the network thread to end.
    mosquitto_loop_stop(handle, false);
}
