/*
 * Takes each poll read result, stores it in the link state through TPollCycle, and keeps a
 * TReplyWatchdog in step, reporting its changes through callbacks. readDone is the common entry.
 * With register-by-register storing it reuses serialRead; with block storing it hands the whole
 * block to storeTcpBlock. A stored reply counts as answered and is time-stamped with clock(), and
 * a failure counts as a miss. Watchdog effects apply only while the link is open, and restart()
 * clears the count on every opening or closing.
 */
#include "link/ReplyIntake.h"

#include "link/ControllerLink.h"
#include "link/LinkState.h"
#include "link/PollCycle.h"

TReplyIntake::TReplyIntake(TLinkState& l, TPollEvents& e, std::uint8_t serverAddress)
    : link(l), events(e), unit(serverAddress)
{
}

void TReplyIntake::serialRead(bool success, std::uint16_t firstRegister, const std::vector<std::uint16_t>& values)
{
    if (success) {
        // Word i goes to register firstRegister + i; for example, first 32101 with three values
        // stores 32101, 32102 and 32103.
        for (std::size_t i = 0; i < values.size(); ++i)
            storeSerialRegister(static_cast<std::uint16_t>(firstRegister + i), values[i]);
        // A store while closed is ignored, so only an open link counts the read as answered.
        if (link.linkOpen)
            answered();
    }
    // The panel step runs even when the read failed.
    if (panelShowsLiveBlock())
        onPanelDue();
}

void TReplyIntake::readDone(std::uint16_t firstRegister, const TLinkOutcome& outcome)
{
    // A notSent outcome, from a closing link or a full queue, neither counts as a miss nor touches
    // the panel.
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
    // When storeTcpBlock refuses the block, the watchdog is not reset, yet the panel may still be
    // due.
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
    // An invalid time means no valid reply since the opening, which oldValuesMessage words as
    // "since the connection".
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
    // Requiring onPanelDue to be set lets callers invoke it without checking.
    return link.linkOpen && link.pollState == TPollState::live && onPanelDue;
}
