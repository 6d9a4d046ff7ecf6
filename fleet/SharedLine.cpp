#include "fleet/SharedLine.h"

#include "fleet/LineUser.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace {
// Calls of any line's link under way on this (the UI) thread. A line let go
// inside one of them (a user deleted from its own callback) must not delete
// the link whose member function is still running: the link goes once the
// event loop is back.
int linkCallDepth = 0;

struct TLinkCall {
    TLinkCall() { ++linkCallDepth; }
    ~TLinkCall() { --linkCallDepth; }
    TLinkCall(const TLinkCall&) = delete;
    TLinkCall& operator=(const TLinkCall&) = delete;
};
} // namespace

TSharedLine::TSharedLine(std::unique_ptr<TControllerLink> link, QString key)
    : m_link(std::move(link)), m_key(std::move(key)), m_relay(std::make_shared<TRelay>())
{
    m_relay->line = this;
    // Each call keeps the line alive until it has been told to every user.
    const auto relay = m_relay;
    m_link->onReadDone = [relay](std::uint8_t unit, std::uint16_t first, std::uint16_t count,
                                 const TLinkOutcome& outcome) {
        if (!relay->line)
            return;
        const TLinkCall call;
        const std::shared_ptr<TSharedLine> keep = relay->line->weak_from_this().lock();
        relay->line->readDone(unit, first, count, outcome);
    };
    m_link->onWriteDone = [relay](std::uint8_t unit, TWritePurpose purpose, const TLinkOutcome& outcome) {
        if (!relay->line)
            return;
        const TLinkCall call;
        const std::shared_ptr<TSharedLine> keep = relay->line->weak_from_this().lock();
        relay->line->writeDone(unit, purpose, outcome);
    };
    m_link->onStateChanged = [relay](TLinkOpenState state) {
        if (!relay->line)
            return;
        const TLinkCall call;
        const std::shared_ptr<TSharedLine> keep = relay->line->weak_from_this().lock();
        relay->line->stateChanged(state);
    };
}

TSharedLine::~TSharedLine()
{
    m_relay->line = nullptr;
    if (m_busOwner)
        m_link->setFrameBus(nullptr);
    m_link->abort();
    if (linkCallDepth > 0 && QCoreApplication::instance()) {
        std::shared_ptr<TControllerLink> link(std::move(m_link));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [link] { (void)link; }, Qt::QueuedConnection);
    }
}

std::size_t TSharedLine::pendingOf(const TLineUser* user) const
{
    return static_cast<std::size_t>(
        std::count_if(m_pending.begin(), m_pending.end(), [user](const TPending& p) { return p.user == user; }));
}

std::size_t TSharedLine::wantingOpen() const
{
    return static_cast<std::size_t>(
        std::count_if(m_users.begin(), m_users.end(), [](const TLineUser* u) { return u->wantsOpen(); }));
}

bool TSharedLine::attached(const TLineUser* user) const
{
    return std::find(m_users.begin(), m_users.end(), user) != m_users.end();
}

void TSharedLine::attach(TLineUser* user)
{
    if (!attached(user))
        m_users.push_back(user);
}

void TSharedLine::detach(TLineUser* user)
{
    for (TPending& p : m_pending)
        if (p.user == user)
            p.user = nullptr;
    std::erase(m_users, user);
    if (m_busOwner == user) {
        m_busOwner = nullptr;
        m_link->setFrameBus(nullptr);
    }
}

void TSharedLine::setFrameBus(TLineUser* user, TFrameBus* bus)
{
    m_busOwner = bus ? user : nullptr;
    m_link->setFrameBus(bus);
}

void TSharedLine::send(TLineUser* user, const TLinkRequest& request)
{
    if (!user->wantsOpen() || !m_link->isOpen()) {
        // Nothing leaves a closed link; the older callbacks are not told of that.
        TLinkOutcome notSent;
        notSent.kind = TLinkOutcome::TKind::notSent;
        if (request.isRead())
            user->ownReadDone(request.unit, request.first, request.count, notSent);
        else
            user->ownWriteDone(request.unit, request.purpose, notSent, false);
        return;
    }
    // Remembered before it leaves: a link may end it at once (a read it does not queue).
    m_pending.push_back(TPending{user, request.isRead(), request.unit, request.first, request.count, request.purpose});
    try {
        m_link->send(request);
    } catch (...) {
        // Never sent: the link says why, to the caller, as it would have.
        for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it)
            if (it->user == user && it->unit == request.unit && it->first == request.first) {
                m_pending.erase(std::next(it).base());
                break;
            }
        throw;
    }
}

void TSharedLine::open(TLineUser* user)
{
    (void)user;
    switch (m_link->openState()) {
    case TLinkOpenState::closed:
    case TLinkOpenState::failed: m_link->open(); break;
    case TLinkOpenState::opening:
    case TLinkOpenState::open:
        for (TLineUser* u : std::vector<TLineUser*>(m_users))
            if (attached(u))
                u->follow(m_link->openState());
        break;
    case TLinkOpenState::closing: break; // opened again once closed
    }
}

void TSharedLine::close(TLineUser* user, bool abort)
{
    abandon(user);
    if (wantingOpen() > 0)
        return;
    const TLinkOpenState state = m_link->openState();
    if (state != TLinkOpenState::open && state != TLinkOpenState::opening)
        return;
    m_closingOnPurpose = true;
    if (abort)
        m_link->abort();
    else
        m_link->close();
}

void TSharedLine::abandon(TLineUser* user)
{
    std::vector<TPending> ended;
    for (TPending& p : m_pending)
        if (p.user == user) {
            ended.push_back(p);
            p.user = nullptr;
        }
    TLinkOutcome notSent;
    notSent.kind = TLinkOutcome::TKind::notSent;
    for (const TPending& p : ended) {
        if (!attached(user))
            return;
        if (p.read)
            user->ownReadDone(p.unit, p.first, p.count, notSent);
        else
            user->ownWriteDone(p.unit, p.purpose, notSent, false);
    }
}

void TSharedLine::readDone(std::uint8_t unit, std::uint16_t first, std::uint16_t count, const TLinkOutcome& outcome)
{
    // A unit's reads of one block keep their order on both links: the
    // oldest such request is the one this ends.
    TLineUser* owner = nullptr;
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const TPending& p) {
        return p.read && p.unit == unit && p.first == first && p.count == count;
    });
    if (it != m_pending.end()) {
        owner = it->user;
        m_pending.erase(it);
    }
    for (TLineUser* u : std::vector<TLineUser*>(m_users)) {
        if (!attached(u))
            continue;
        if (u == owner)
            u->ownReadDone(unit, first, count, outcome);
        else
            u->othersReadDone(unit, first, count, outcome);
    }
    if (m_pending.empty())
        tellIdle();
}

void TSharedLine::writeDone(std::uint8_t unit, TWritePurpose purpose, const TLinkOutcome& outcome)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const TPending& p) {
        return !p.read && p.unit == unit && p.purpose == purpose;
    });
    TLineUser* owner = nullptr;
    if (it != m_pending.end()) {
        owner = it->user;
        m_pending.erase(it);
    }
    if (owner && attached(owner))
        owner->ownWriteDone(unit, purpose, outcome, true);
    if (m_pending.empty())
        tellIdle();
}

void TSharedLine::tellIdle()
{
    for (TLineUser* u : std::vector<TLineUser*>(m_users)) {
        if (!m_pending.empty())
            return; // a user sent again: the line is no longer idle
        if (attached(u))
            u->lineIdle();
    }
}

void TSharedLine::stateChanged(TLinkOpenState state)
{
    // Closed by its last user while another asked for it again: it opens
    // anew, and the users hear the opening instead. Closed from outside (a
    // settings dialog, an adapter pulled out) it stays closed, and every user
    // hears it, as with a link of its own.
    const bool onPurpose = m_closingOnPurpose;
    if (state != TLinkOpenState::closing)
        m_closingOnPurpose = false;
    if (state == TLinkOpenState::closed && onPurpose && wantingOpen() > 0 && !m_reopening) {
        m_reopening = true;
        m_link->open();
        m_reopening = false;
        if (m_link->openState() != TLinkOpenState::closed)
            return;
    }
    for (TLineUser* u : std::vector<TLineUser*>(m_users))
        if (attached(u))
            u->follow(state);
}
