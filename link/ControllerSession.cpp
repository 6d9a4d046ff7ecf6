/*
 * Runs one unit's poll over a TControllerLink that other sessions may share. The constructor wires
 * the intake's callbacks to the session's own and counts stored replies in m_valid. The session
 * either paces itself with m_timer (start, tick, stop) or lets a front end call linkOpened,
 * linkClosed and pollStep; both paths send the TPollCycle step for m_state and count it in m_sent.
 * Read outcomes arrive through take(), straight from the link after listenToLink() or from a
 * dispatcher. The TPollEvents overrides forward to m_events when it is set.
 */
#include "link/ControllerSession.h"

#include "link/PollCycle.h"

TControllerSession::TControllerSession(TControllerLink& link, std::uint8_t unit, QObject* parent)
    : QObject(parent),
      m_link(&link),
      m_unit(unit),
      m_password(std::in_place, m_state, TCommunicationPasswordCheck::TLink::tcp),
      m_intake(m_state, *this, unit)
{
    // One second is the poll interval until setPollIntervalMs changes it.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_intake.onStored = [this] {
        ++m_valid;
        if (onStored)
            onStored();
    };
    m_intake.onWatchdogChanged = [this](TReplyWatchdog::TChange change) {
        if (onWatchdogChanged)
            onWatchdogChanged(change);
    };
    m_intake.onPanelDue = [this] {
        if (onPanelDue)
            onPanelDue();
    };
}

TControllerSession::~TControllerSession()
{
    m_timer.stop();
}

void TControllerSession::setPollIntervalMs(int ms)
{
    m_timer.setInterval(ms);
    // The silence threshold is derived from both the new interval and the link's reply timeout, so
    // the watchdog follows the new pace.
    m_intake.setSilentAfterMs(TReplyWatchdog::silentAfterFor(ms, m_link->replyTimeoutMs()));
}

void TControllerSession::listenToLink()
{
    // This replaces whatever onReadDone the link had, so on a shared link only the last session to
    // call it hears.
    m_link->onReadDone = [this](std::uint8_t unit, std::uint16_t first, std::uint16_t, const TLinkOutcome& outcome) {
        take(unit, first, outcome);
    };
}

void TControllerSession::setSerialLine(bool serial)
{
    m_serialLine = serial;
    m_intake.setStoring(serial ? TReplyIntake::TStoring::registerByRegister : TReplyIntake::TStoring::block);
    // emplace builds a fresh check for the new link kind, which also clears the old check's
    // closeRequested flag.
    m_password.emplace(m_state, serial ? TCommunicationPasswordCheck::TLink::serial
                                       : TCommunicationPasswordCheck::TLink::tcp);
}

void TControllerSession::linkOpened()
{
    // A new connection clears an earlier refusal so the password is tried again.
    m_passwordRefused = false;
    TPollCycle::linkOpened(m_state);
    m_intake.restart();
}

void TControllerSession::linkClosed()
{
    TPollCycle::linkClosed(m_state);
    m_intake.restart();
}

std::optional<TPollRequest> TControllerSession::pollStep(TControllerLink& through)
{
    const std::optional<TPollRequest> request = TPollCycle::step(m_state);
    if (!request)
        return std::nullopt;
    if (onPollLeaving)
        onPollLeaving(*request);
    ++m_sent;
    // The link's own unit goes by its own calls, as every request of that unit always did.
    if (m_unit == through.ownUnit())
        through.readHoldingRegisters(request->firstRegister, request->count);
    else
        through.readHoldingRegisters(m_unit, request->firstRegister, request->count);
    return request;
}

// Does what linkOpened does, then sets the silence threshold from the current interval and starts
// the timer; tick() runs at once so the first request does not wait a full interval.
void TControllerSession::start()
{
    m_passwordRefused = false;
    TPollCycle::linkOpened(m_state);
    m_intake.restart();
    m_intake.setSilentAfterMs(TReplyWatchdog::silentAfterFor(m_timer.interval(), m_link->replyTimeoutMs()));
    m_timer.start();
    tick();
}

void TControllerSession::stop()
{
    m_timer.stop();
    TPollCycle::linkClosed(m_state);
}

bool TControllerSession::take(std::uint8_t unit, std::uint16_t first, const TLinkOutcome& outcome)
{
    // Outcomes for other units are left to their own sessions; false tells the caller this one was
    // not taken.
    if (unit != m_unit)
        return false;
    m_intake.readDone(first, outcome);
    return true;
}

void TControllerSession::tick()
{
    // While the link is not open nothing is sent; unlike pollStep, tick never calls onPollLeaving.
    if (!m_link->isOpen())
        return;
    const std::optional<TPollRequest> request = TPollCycle::step(m_state);
    if (!request)
        return;
    ++m_sent;
    m_link->readHoldingRegisters(m_unit, request->firstRegister, request->count);
}

void TControllerSession::startParameterDecode()
{
    if (m_events)
        m_events->startParameterDecode();
}

void TControllerSession::applyPanelVariant(std::uint16_t modelCode)
{
    m_model = modelCode;
    if (m_events)
        m_events->applyPanelVariant(modelCode);
}

void TControllerSession::readBackArrived(std::uint8_t block)
{
    if (m_events)
        m_events->readBackArrived(block);
}

void TControllerSession::checkCommunicationPassword()
{
    if (m_events) {
        m_events->checkCommunicationPassword();
        return;
    }
    TCommunicationPasswordCheck::TStep step = m_password->check();
    // Headless there is no dialog: the configured m_code is handed straight to answered(), and no
    // code leads to closeLink.
    if (step.action == TCommunicationPasswordCheck::TAction::showPrompt)
        step = m_password->answered(m_code);
    if (step.action == TCommunicationPasswordCheck::TAction::closeLink) {
        // One unit's password closes no line others share: this session stops.
        m_passwordRefused = true;
        stop();
    }
}

void TControllerSession::rebind(TControllerLink& link, std::uint8_t unit)
{
    // The image and the password check stay as they are; only the intake's server address follows
    // the new unit.
    m_link = &link;
    m_unit = unit;
    m_intake.setServerAddress(unit);
}
