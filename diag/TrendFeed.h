#pragma once
// Fills the trend buffer from the window's link: after each stored poll reply
// it takes a sample when that reply was a read of the live block. Which block
// a reply holds is learnt from the read request last sent on the frame bus
// (the register image alone cannot tell a live reply that repeats the last
// values from a status reply). A replay sends its recorded requests and
// replies through the same bus and the same store, so it fills the trends
// with its recorded times. Costs per poll: one request frame parsed and one
// sample of 64 bytes appended.
#include "diag/TrendBuffer.h"

#include <QObject>

#include <cstdint>

class TFrameBus;
struct TFrameEvent;
struct TLinkState;

class TTrendFeed : public QObject {
    Q_OBJECT
public:
    TTrendFeed(TFrameBus& bus, const TLinkState& state, QObject* parent = nullptr);
    ~TTrendFeed() override;

    TTrendBuffer& buffer() { return m_buffer; }
    const TTrendBuffer& buffer() const { return m_buffer; }

    // A poll reply has been stored in the register image.
    void stored();
    // The link closed, or the window found the controller silent: the line
    // the next sample starts is not joined to the one before.
    void interrupted();
    // The interval the window polls at (a replay's: the recorded one).
    void setPollIntervalMs(int intervalMs) { m_buffer.setPollIntervalMs(intervalMs); }

signals:
    // A sample has been added.
    void sampled();

private:
    void seen(const TFrameEvent& event);

    TFrameBus& m_bus;
    const TLinkState& m_state;
    TTrendBuffer m_buffer;
    // The read request last sent: its replies are what gets stored next.
    std::uint16_t m_readFirst = 0;
    std::uint16_t m_readCount = 0;
};
