#pragma once
// Where every poll reply comes in, from a live link and from a replayed
// recording alike: the TCP socket's bytes (reassembled into frames here), the
// serial client's read results, and the requests that got no valid reply. What
// is valid is stored in the link state through the poll cycle, and the reply
// watchdog is kept; the window only shows the consequences reported to it.
// One entry point per kind of arrival keeps the live and the replayed paths
// from drifting apart.
#include "link/ReplyWatchdog.h"
#include "link/TcpReplyAssembler.h"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <vector>

class TPollEvents;
struct TLinkOutcome;
class TTcpControllerLink;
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

    // The TCP link whose reads and writes the frames answer (none on a serial-only setup).
    void setTcpLink(TTcpControllerLink* tcp) { tcpLink = tcp; }
    // The reassembly of TCP replies; the TCP link tells it each read it sends.
    TTcpReplyAssembler& assembler() { return replies; }

    // Bytes read from the TCP socket, split anywhere.
    void tcpBytes(const std::uint8_t* bytes, std::size_t size);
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
    // Forget the TCP bytes and reads still waiting (the connection began or ended).
    void resetTcp() { replies.reset(); }

    // The values are old: the controller stopped answering the poll.
    bool silent() const { return watchdog.silent(); }
    // ...because it refuses the poll: the exception it answers with (0: it does not answer).
    std::uint8_t refusedWith() const { return watchdog.refusedWith(); }
    // The time of the last valid poll reply since the link opened; invalid until the first.
    const QDateTime& lastValidReply() const { return lastValid; }

    // A valid poll reply has been stored in the register image.
    std::function<void()> onStored;
    // The values went old, or came back live.
    std::function<void(TReplyWatchdog::TChange)> onWatchdogChanged;
    // Replies have been stored while the live block is polled: the panel shows
    // where they leave it (once per TCP read, however many frames it held).
    std::function<void()> onPanelDue;
    // The time a valid reply counts as received: now, or a replay's recorded time.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

private:
    void answered();
    void report(TReplyWatchdog::TChange change);
    bool panelShowsLiveBlock() const;

    TLinkState& link;
    TPollEvents& events;
    TTcpReplyAssembler replies;
    TReplyWatchdog watchdog;
    TTcpControllerLink* tcpLink = nullptr;
    std::uint8_t unit;
    TStoring m_storing = TStoring::block;
    QDateTime lastValid;
};
