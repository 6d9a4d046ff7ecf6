/*
 * Checks that the bus calls each listener once per event, in the order they subscribed. It stamps
 * a published event with the current time but keeps the time and bytes of an event handed over
 * whole. A listener removed during dispatch is not called for the rest of that event or any later
 * one.
 */
#include "link/FrameBus.h"

#include <gtest/gtest.h>

#include <QDateTime>

TEST(FrameBusTest, EveryListenerGetsEachEventOnceInOrderWithItsTime)
{
    TFrameBus bus;
    std::vector<std::pair<int, TFrameKind>> seen;
    bus.subscribe([&](const TFrameEvent& e) { seen.emplace_back(1, e.kind); });
    bus.subscribe([&](const TFrameEvent& e) { seen.emplace_back(2, e.kind); });
    // Read before publishing, so the stamped time must fall between this and the clock read after.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const std::vector<std::uint8_t> request{1, 3, 0x7D, 0x65, 0, 50, 0x5E, 0x2B};
    bus.publish(TFrameKind::sent, TFraming::rtu, request);
    // An event with no bytes, given as a null pointer and a size of zero.
    bus.publish(TFrameKind::noReply, TFraming::ascii, nullptr, 0);
    const std::vector<std::pair<int, TFrameKind>> expected{
        {1, TFrameKind::sent}, {2, TFrameKind::sent}, {1, TFrameKind::noReply}, {2, TFrameKind::noReply}};
    EXPECT_EQ(seen, expected);
    EXPECT_GE(bus.lastEventTimeMs(), before);
    EXPECT_LE(bus.lastEventTimeMs(), QDateTime::currentMSecsSinceEpoch());
}

TEST(FrameBusTest, AReplayedEventKeepsItsOwnTimeAndBytes)
{
    TFrameBus bus;
    TFrameEvent got;
    bus.subscribe([&](const TFrameEvent& e) { got = e; });
    // The time is fixed and well in the past, so an equal lastEventTimeMs shows the bus took it
    // from the event and not from its clock.
    const TFrameEvent recorded{1'700'000'000'123, TFrameKind::received, TFraming::rtu, {1, 6, 0x7D, 0x64, 0, 5}};
    bus.publish(recorded);
    EXPECT_EQ(got.timeMs, recorded.timeMs);
    EXPECT_EQ(got.bytes, recorded.bytes);
    EXPECT_EQ(bus.lastEventTimeMs(), recorded.timeMs);
}

TEST(FrameBusTest, AListenerThatLeavesDuringAnEventIsNotCalledAgain)
{
    TFrameBus bus;
    int first = 0;
    int second = 0;
    int secondTicket = 0;
    // The first listener removes the second before it is reached, and itself.
    int firstTicket = 0;
    // The ticket is declared first so the listener, capturing by reference, sees the value stored
    // once subscribe returns.
    firstTicket = bus.subscribe([&](const TFrameEvent&) {
        ++first;
        bus.unsubscribe(secondTicket);
        bus.unsubscribe(firstTicket);
    });
    secondTicket = bus.subscribe([&](const TFrameEvent&) { ++second; });
    bus.publish(TFrameKind::sent, TFraming::rtu, nullptr, 0);
    // The second publish shows that the first listener, having removed itself, is not called
    // again.
    bus.publish(TFrameKind::sent, TFraming::rtu, nullptr, 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(bus.listened());
}
