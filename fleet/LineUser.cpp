/*
 * Gives one user a whole TControllerLink on a TSharedLine that other users share. Each request is
 * tagged with this user's unit and handed to the line. open(), close() and abort() set m_wantsOpen
 * and ask the line, which decides whether the real link opens or closes. The line calls back into
 * follow() with state changes, and into the own, others and idle methods with outcomes. The shared
 * m_alive flag lets a callback find out whether the owner destroyed this user inside it.
 */
#include "fleet/LineUser.h"

#include "fleet/SharedLine.h"

TLineUser::TLineUser(std::shared_ptr<TSharedLine> line, std::uint8_t unit) : m_line(std::move(line)), m_unit(unit)
{
    // Starts closed. follow() ignores the line's states until open() sets m_wantsOpen, so
    // attaching alone never changes this state.
    changeState(TLinkOpenState::closed);
    m_line->attach(this);
}

TLineUser::~TLineUser()
{
    *m_alive = false;
    // Closes before detaching, so the line still counts this user when it decides whether the link
    // stays open.
    leave(false);
    m_line->detach(this);
}

void TLineUser::readHoldingRegisters(std::uint16_t first, std::uint16_t count)
{
    send(TLinkRequest::read(m_unit, first, count));
}

void TLineUser::writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose)
{
    send(TLinkRequest::writeSingle(m_unit, reg, value, purpose));
}

void TLineUser::writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                       TWritePurpose purpose)
{
    send(TLinkRequest::writeMultiple(m_unit, first, values, purpose));
}

void TLineUser::send(const TLinkRequest& request)
{
    m_line->send(this, request);
}

void TLineUser::forgetPendingWrites()
{
    // Only writes lose their user; this user's reads still report back.
    for (TSharedLine::TPending& p : m_line->m_pending)
        if (p.user == this && !p.read)
            p.user = nullptr;
}

int TLineUser::replyTimeoutMs() const
{
    return m_line->link().replyTimeoutMs();
}

std::size_t TLineUser::pending() const
{
    return m_line->pendingOf(this);
}

void TLineUser::open()
{
    m_wantsOpen = true;
    m_line->open(this);
}

void TLineUser::close()
{
    leave(false);
}

void TLineUser::abort()
{
    leave(true);
}

void TLineUser::leave(bool abort)
{
    // Makes close, abort and the destructor idempotent: a user that does not want the line open
    // asks nothing of it.
    if (!m_wantsOpen)
        return;
    m_wantsOpen = false;
    changeState(TLinkOpenState::closing);
    m_line->close(this, abort);
    changeState(TLinkOpenState::closed);
}

void TLineUser::setFrameBus(TFrameBus* bus)
{
    m_line->setFrameBus(this, bus);
}

bool TLineUser::asciiFraming() const
{
    return m_line->link().asciiFraming();
}

void TLineUser::follow(TLinkOpenState state)
{
    if (!m_wantsOpen)
        return;
    if (state == TLinkOpenState::failed)
        fail(m_line->link().failure());
    else if (state == TLinkOpenState::closing)
        changeState(TLinkOpenState::opening); // this user asked for it again: it reopens once closed
    else
        changeState(state);
}

void TLineUser::ownReadDone(std::uint8_t unit, std::uint16_t first, std::uint16_t count, const TLinkOutcome& outcome)
{
    // Its owner may let the user go from inside the callback.
    const std::shared_ptr<bool> alive = m_alive;
    if (onReadDone)
        onReadDone(unit, first, count, outcome);
    if (!*alive)
        return;
    // A read that never went out (notSent) or one for another unit does not count as this user's
    // failed read.
    if (unit == m_unit && !outcome.ok() && outcome.kind != TLinkOutcome::TKind::notSent && onReadFailed)
        onReadFailed(outcome.failureCode());
}

void TLineUser::ownWriteDone(std::uint8_t unit, TWritePurpose purpose, const TLinkOutcome& outcome, bool older)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (onWriteDone)
        onWriteDone(unit, purpose, outcome);
    // The older callbacks hear only this user's own unit, and only when the line says 'older'.
    if (!*alive || !older || unit != m_unit)
        return;
    if (outcome.ok()) {
        if (onWriteConfirmed)
            onWriteConfirmed(purpose);
    } else if (onWriteFailed) {
        onWriteFailed(TWriteFailure{purpose, outcome.failureCode()});
    }
}

void TLineUser::othersReadDone(std::uint8_t unit, std::uint16_t first, std::uint16_t count,
                               const TLinkOutcome& outcome)
{
    if (onOthersReadDone)
        onOthersReadDone(unit, first, count, outcome);
}

void TLineUser::lineIdle()
{
    if (onLineIdle)
        onLineIdle();
}
