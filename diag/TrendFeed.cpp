#include "diag/TrendFeed.h"

#include "link/ControllerRegisters.h"
#include "link/FrameBus.h"
#include "link/FrameView.h"
#include "link/LinkState.h"

#include <QDateTime>
#include <QPointer>

#include <span>

namespace {
constexpr std::uint8_t readHoldingRegisters = 3;
}

TTrendFeed::TTrendFeed(TFrameBus& bus, const TLinkState& state, QObject* parent)
    : QObject(parent), m_bus(bus), m_state(state)
{
    setObjectName(QStringLiteral("TrendFeed"));
    // The window's bus is one of its members and goes before the window's
    // children, this feed among them: the feed must not touch the bus when it
    // goes, and the bus must not call a feed that has gone.
    m_bus.subscribe([feed = QPointer<TTrendFeed>(this)](const TFrameEvent& event) {
        if (feed)
            feed->seen(event);
    });
}

TTrendFeed::~TTrendFeed() = default;

void TTrendFeed::seen(const TFrameEvent& event)
{
    if (event.kind != TFrameKind::sent)
        return;
    const TFrameView frame = TFrameView::parse(event.bytes, event.framing, true);
    // Writes (keys, parameters, the clock) leave the pending read as it is.
    if (!frame.valid() || frame.function() != readHoldingRegisters)
        return;
    m_readFirst = frame.firstRegister();
    m_readCount = frame.registerCount();
}

void TTrendFeed::stored()
{
    if (!m_state.liveBlock || m_readFirst < TTrendSeries::liveFirst || m_readFirst > TTrendSeries::liveLast)
        return;
    const std::size_t index = m_readFirst - ControllerRegisters::imageFirst;
    if (index + m_readCount > m_state.image.size())
        return;
    const qint64 last = m_bus.lastEventTimeMs();
    const qint64 timeMs = last > 0 ? last : QDateTime::currentMSecsSinceEpoch();
    const std::uint64_t before = m_buffer.revision();
    m_buffer.addBlock(timeMs, m_readFirst, std::span(m_state.image).subspan(index, m_readCount));
    if (m_buffer.revision() != before)
        emit sampled();
}

void TTrendFeed::interrupted()
{
    m_buffer.interrupt();
}
