/*
 * Tests the outgoing queue. Retained messages keep only the newest per topic, events sit in a
 * bounded queue that drops the oldest, and resendRetained makes every still-retained message due
 * again. drain takes messages until take returns empty, so each test sees the order in which
 * sending would happen.
 */
#include "cli/MqttQueue.h"

#include <gtest/gtest.h>

namespace {
std::vector<TMqttMessage> drain(TMqttQueue& q)
{
    std::vector<TMqttMessage> out;
    while (auto m = q.take())
        out.push_back(*m);
    return out;
}
} // namespace

TEST(MqttQueue, KeepsTheNewestRetainedMessagePerTopicWhateverTheCount)
{
    TMqttQueue q;
    for (int i = 0; i < 10000; ++i) {
        q.put({"r47/a/state", QByteArray::number(i), true, 1});
        q.put({"r47/b/state", QByteArray::number(-i), true, 1});
    }
    EXPECT_EQ(q.pending(), 2u);
    EXPECT_EQ(q.retainedCount(), 2u);
    const auto sent = drain(q);
    ASSERT_EQ(sent.size(), 2u);
    // Twenty thousand puts leave one message per topic, each holding the last value put.
    EXPECT_EQ(sent[0], (TMqttMessage{"r47/a/state", "9999", true, 1}));
    EXPECT_EQ(sent[1], (TMqttMessage{"r47/b/state", "-9999", true, 1}));
    EXPECT_EQ(q.pending(), 0u);
}

TEST(MqttQueue, AfterAReconnectEveryRetainedMessageIsDueAgainButClearedTopicsAreForgotten)
{
    TMqttQueue q;
    q.put({"r47/a/state", "1", true, 1});
    q.put({"r47/a/availability", "online", true, 1});
    q.put({"r47/old/state", "", true, 1}); // clears the topic on the broker
    q.put({"r47/a/event", "e", false, 1});
    EXPECT_EQ(drain(q).size(), 4u);
    // The empty retained payload cleared its topic, so only two topics stay retained.
    EXPECT_EQ(q.retainedCount(), 2u);
    q.resendRetained();
    const auto again = drain(q);
    ASSERT_EQ(again.size(), 2u); // no event twice, no cleared topic again
    EXPECT_EQ(again[0].topic, "r47/a/availability");
    // After a resend, availability comes before state although state was put first.
    EXPECT_EQ(again[1].topic, "r47/a/state");
}

TEST(MqttQueue, EventsAreBoundedAndTheOldestGoFirst)
{
    TMqttQueue q(3);
    for (int i = 1; i <= 5; ++i)
        q.put({"r47/a/event", QByteArray::number(i), false, 1});
    EXPECT_EQ(q.pending(), 3u);
    // Putting five events into a queue of three drops 1 and 2 and counts both.
    EXPECT_EQ(q.droppedEvents(), 2u);
    const auto sent = drain(q);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].payload, "3");
    EXPECT_EQ(sent[2].payload, "5");
}
