/*
 * Keeps retained messages by topic, newest only, and events in a bounded deque. take serves due
 * retained topics first, then events oldest first.
 */
#include "cli/MqttQueue.h"

void TMqttQueue::markDue(const QByteArray& topic)
{
    if (!dueTopics.contains(topic))
        dueTopics.append(topic);
}

void TMqttQueue::put(TMqttMessage message)
{
    if (message.retained) {
        const QByteArray topic = message.topic;
        retained[topic] = std::move(message);
        markDue(topic);
        return;
    }
    events.push_back(std::move(message));
    // Over the limit the oldest go and are counted: with limit 2, a third event drops the first.
    while (events.size() > eventLimit) {
        events.pop_front();
        ++dropped;
    }
}

void TMqttQueue::resendRetained()
{
    for (const auto& [topic, message] : retained)
        markDue(topic);
}

std::optional<TMqttMessage> TMqttQueue::take()
{
    if (!dueTopics.isEmpty()) {
        const QByteArray topic = dueTopics.takeFirst();
        const auto it = retained.find(topic);
        // Each topic in dueTopics is also in retained: only put and resendRetained mark topics,
        // and take erases only after dequeuing.
        TMqttMessage message = it->second;
        if (message.payload.isEmpty())
            retained.erase(it);
        return message;
    }
    if (!events.empty()) {
        TMqttMessage message = std::move(events.front());
        events.pop_front();
        return message;
    }
    return std::nullopt;
}
