#include "link/ReplyIntake.h"

#include "link/ControllerLink.h"
#include "link/LinkState.h"
#include "link/PollCycle.h"
#include "link/TcpControllerLink.h"

TReplyIntake::TReplyIntake(TLinkState& l, TPollEvents& e, std::uint8_t serverAddress)
    : link(l), events(e), replies(serverAddress), unit(serverAddress)
{
}

void TReplyIntake::tcpBytes(const std::uint8_t* bytes, std::size_t size)
{
    if (tcpLink && link.linkOpen)
        tcpLink->bytesArrived();
    const std::vector<TTcpReply> frames = replies.feed(bytes, size);
    bool stored = false;
    for (const TTcpReply& reply : frames) {
        // A frame may close the link (a refused password): the rest belongs to no connection.
        if (!link.linkOpen)
            return;
        // Another unit's block (a line shared with other controllers) is the
        // link's to report, never this controller's values.
        if (reply.isReadBlock && reply.unit != unit) {
            if (tcpLink)
                tcpLink->readAnswered(reply);
            continue;
        }
        if (reply.isReadBlock) {
            if (tcpLink)
                tcpLink->readAnswered(reply);
            stored = true;
            if (TPollCycle::storeTcpBlock(link, reply.firstRegister, reply.words, events))
                answered();
        } else if (tcpLink) {
            tcpLink->replyArrived(reply);
        }
    }
    // Every frame of the batch has been stored; the panel shows where they
    // leave it (late replies store nothing, and leave it as it was).
    if (stored && panelShowsLiveBlock())
        onPanelDue();
}

void TReplyIntake::serialRead(bool success, std::uint16_t firstRegister, const std::vector<std::uint16_t>& values)
{
    if (success) {
        for (std::size_t i = 0; i < values.size(); ++i)
            storeSerialRegister(static_cast<std::uint16_t>(firstRegister + i), values[i]);
        if (link.linkOpen)
            answered();
    }
    if (panelShowsLiveBlock())
        onPanelDue();
}

void TReplyIntake::readDone(std::uint16_t firstRegister, const TLinkOutcome& outcome)
{
    if (!link.linkOpen || outcome.kind == TLinkOutcome::TKind::notSent)
        return;
    if (m_storing == TStoring::registerByRegister) {
        // As the serial client's read result comes: stored (or not), the panel, then the miss.
        serialRead(outcome.ok(), firstRegister, outcome.words);
        if (!outcome.ok())
            missed(outcome.failureCode());
        return;
    }
    if (!outcome.ok()) {
        missed(outcome.failureCode());
        return;
    }
    if (TPollCycle::storeTcpBlock(link, firstRegister, outcome.words, events))
        answered();
    if (panelShowsLiveBlock())
        onPanelDue();
}

void TReplyIntake::storeSerialRegister(std::uint16_t registerNumber, std::uint16_t value)
{
    TPollCycle::storeSerialRegister(link, registerNumber, value, events);
}

void TReplyIntake::missed(std::uint8_t exceptionCode)
{
    if (link.linkOpen)
        report(watchdog.missed(exceptionCode, clock().toMSecsSinceEpoch()));
}

void TReplyIntake::markSilent()
{
    if (link.linkOpen)
        report(watchdog.markSilent());
}

void TReplyIntake::restart()
{
    watchdog.reset(clock().toMSecsSinceEpoch());
    lastValid = QDateTime();
}

void TReplyIntake::answered()
{
    lastValid = clock();
    report(watchdog.answered(lastValid.toMSecsSinceEpoch()));
    if (onStored)
        onStored();
}

void TReplyIntake::report(TReplyWatchdog::TChange change)
{
    if (change != TReplyWatchdog::TChange::none && onWatchdogChanged)
        onWatchdogChanged(change);
}

bool TReplyIntake::panelShowsLiveBlock() const
{
    return link.linkOpen && link.pollState == TPollState::live && onPanelDue;
}
