#pragma once
// Where every poll reply comes in, from a live link and from a replayed
// recording alike: each read's outcome (the values, or why there are none),
// the serial client's read results, and the requests that got no valid reply.
// What is valid is stored in the link state through the poll cycle, and the
// reply watchdog is kept; the window only shows the consequences reported to
// it. The live and the replayed paths hand in the same outcomes, so they
// cannot drift apart.
#include "link/ReplyWatchdog.h"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <vector>

class TPollEvents;
struct TLinkOutcome;
struct TLinkState;

class TReplyIntake {
public:
    // How a read's values are stored: as one block (the gateway's replies), or
    // register by register in ascending order with the serial line's rules
    // (after the parameters the status is read again without the code, the
    // entered code is cleared, and the panel is updated whatever the outcome).
    enum class TStoring : std::uint8_t { block, registerByRegister };

    TReplyIntake(TLinkState& link, TPollEvents& events, std::uint8_t serverAddress);

    void setStoring(TStoring storing) { m_storing = storing; }

    // The serial client's result of a poll read: its words from `firstRegister` on.
    void serialRead(bool success, std::uint16_t firstRegister, const std::vector<std::uint16_t>& values);
    // A poll read's outcome, as the whole link tells it (either transport):
    // its values are stored, a failure counts as a miss. A request that never
    // left counts for nothing.
    void readDone(std::uint16_t firstRegister, const TLinkOutcome& outcome);
    // One register of a serial read reply.
    void storeSerialRegister(std::uint16_t registerNumber, std::uint16_t value);
    // A poll request got no valid reply: a time-out, a broken or foreign reply
    // (0), or the controller's exception (its code).
    void missed(std::uint8_t exceptionCode = 0);
    // The serial client counted its failed attempts up to its limit.
    void markSilent();
    // The link opened or closed: nothing is owed, no valid reply yet.
    void restart();
    // See TReplyWatchdog::setSilentAfterMs.
    void setSilentAfterMs(qint64 ms) { watchdog.setSilentAfterMs(ms); }

    // The values are old: the controller stopped answering the poll.
    bool silent() const { return watchdog.silent(); }
    // ...because it refuses the poll: the exception it answers with (0: it does not answer).
    std::uint8_t refusedWith() const { return watchdog.refusedWith(); }
    // The unit whose replies come in here.
    std::uint8_t serverAddress() const { return unit; }
    void setServerAddress(std::uint8_t address) { unit = address; }
    // The time of the last valid poll reply since the link opened; invalid until the first.
    const QDateTime& lastValidReply() const { return lastValid; }

    // A valid poll reply has been stored in the register image.
    std::function<void()> onStored;
    // The values went old, or came back live.
    std::function<void(TReplyWatchdog::TChange)> onWatchdogChanged;
    // Replies have been stored while the live block is polled: the panel shows
    // where they leave it (once per read).
    std::function<void()> onPanelDue;
    // The time a valid reply counts as received: now, or a replay's recorded time.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

private:
    void answered();
    void report(TReplyWatchdog::TChange change);
    bool panelShowsLiveBlock() const;

    TLinkState& link;
    TPollEvents& events;
    TReplyWatchdog watchdog;
    std::uint8_t unit;
    TStoring m_storing = TStoring::block;
    QDateTime lastValid;
};
