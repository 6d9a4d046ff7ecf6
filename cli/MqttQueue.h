#pragma once
// What waits for the broker. A retained message is kept by topic, newest
// only, for as long as the gateway runs, so that every unit's last state,
// availability and discovery can be published again after a reconnect and a
// unit that changes a hundred times while the broker is away still costs one
// message. Events are kept in order up to a limit, the oldest dropped first.
// Nothing here grows with time: only with the number of units.
#include "cli/MqttMessage.h"

#include <QByteArray>
#include <QList>

#include <deque>
#include <map>
#include <optional>

class TMqttQueue {
public:
    // Events held while the broker is away: a few minutes of alarms of a large
    // site. Beyond it the oldest go: a stale "silent" is worth less than room
    // for the next one.
    static constexpr std::size_t maxEvents = 256;

    explicit TMqttQueue(std::size_t eventLimit = maxEvents) : eventLimit(eventLimit) {}

    // A retained message with an empty payload clears the topic on the broker:
    // it is sent once and then forgotten.
    void put(TMqttMessage message);
    // After a reconnect: every retained message is due again.
    void resendRetained();
    // The next message due, retained ones in the order their topics were first due.
    std::optional<TMqttMessage> take();

    std::size_t pending() const { return dueTopics.size() + events.size(); }
    std::size_t retainedCount() const { return retained.size(); }
    std::size_t droppedEvents() const { return dropped; }

private:
    void markDue(const QByteArray& topic);

    std::size_t eventLimit;
    std::map<QByteArray, TMqttMessage> retained;
    QList<QByteArray> dueTopics; // each topic once
    std::deque<TMqttMessage> events;
    std::size_t dropped = 0;
};
