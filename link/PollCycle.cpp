#include "link/PollCycle.h"

#include "link/ControllerRegisters.h"
#include "link/PollEvents.h"
#include "link/WriteCheck.h"

#include <algorithm>

namespace R = ControllerRegisters;

std::optional<TPollRequest> TPollCycle::step(TLinkState& state)
{
    if (!state.linkOpen)
        return std::nullopt;
    if (!state.passwordAccepted)
        state.pollState = TPollState::status;
    else if (state.readBack)
        return readBackStep(state);
    switch (state.pollState) {
    case TPollState::status: return TPollRequest{R::statusFirst, R::statusWithCodeCount, false};
    case TPollState::live: return TPollRequest{R::liveFirst, R::liveCount, true};
    case TPollState::parameters: return TPollRequest{R::parameterFirst, R::parameterCount, false};
    case TPollState::statusWithoutCode: return TPollRequest{R::statusFirst, R::statusWithoutCodeCount, false};
    default: return TPollRequest{R::liveFirst, R::liveCount, false};
    }
}

// A write went unconfirmed: the blocks that show it are read before the poll
// goes on, one per step, the parameter block first.
std::optional<TPollRequest> TPollCycle::readBackStep(TLinkState& state)
{
    TPollRequest request;
    request.readBack = true;
    if (state.readBack & TReadBack::parameters) {
        request.firstRegister = R::parameterFirst;
        request.count = R::parameterCount;
        state.readBackIssued |= TReadBack::parameters;
    } else if (state.readBack & TReadBack::status) {
        request.firstRegister = R::statusFirst;
        request.count = R::statusWithoutCodeCount;
        state.readBackIssued |= TReadBack::status;
    } else {
        request.firstRegister = R::liveFirst;
        request.count = R::liveCount;
        state.readBackIssued |= TReadBack::live;
    }
    return request;
}

bool TPollCycle::readBackDone(TLinkState& state, std::uint8_t block, TPollEvents& events)
{
    if (!(state.readBackIssued & block))
        return false;
    state.readBackIssued &= static_cast<std::uint8_t>(~block);
    state.readBack &= static_cast<std::uint8_t>(~block);
    events.readBackArrived(block);
    return true;
}

void TPollCycle::linkOpened(TLinkState& state)
{
    state.liveBlock = false;
    state.pollState = TPollState::status;
    state.linkOpen = true;
}

void TPollCycle::linkClosed(TLinkState& state)
{
    state.linkOpen = false;
    state.communicationPromptShown = false;
    state.accessCodes[0] = 0; // 32510
    state.accessCodes[3] = 0; // 32513
    state.enteredCode = TLinkState::noCodeEntered;
    state.passwordAccepted = false;
    state.readBack = 0;
    state.readBackIssued = 0;
    std::fill(state.image.begin() + 1, state.image.end(), 0); // register 32100 keeps its word
}

namespace {
// Access-code copies from status copy elements 10..13; element 13 is then
// cleared so that the communication code only ever comes from a reply that
// holds register 32513 itself.
void takeAccessCodes(TLinkState& state)
{
    for (int i = 0; i < 4; ++i)
        state.accessCodes[i] = state.statusCopy[10 + i];
    state.statusCopy[13] = 0;
}
} // namespace

bool TPollCycle::storeTcpBlock(TLinkState& state, std::uint16_t firstRegister,
                               std::span<const std::uint16_t> words, TPollEvents& events)
{
    // A reply that arrives after the link closed belongs to no connection.
    if (!state.linkOpen || firstRegister < R::imageFirst)
        return false;
    const std::size_t index = firstRegister - R::imageFirst;
    if (index + words.size() > state.image.size())
        return false;
    std::copy(words.begin(), words.end(), state.image.begin() + static_cast<std::ptrdiff_t>(index));

    if (firstRegister >= 32101 && firstRegister <= 32199) {
        state.liveBlock = true;
        readBackDone(state, TReadBack::live, events);
    } else if (firstRegister >= 32200 && firstRegister <= 32300) {
        for (int k = 0; k < 100; ++k)
            state.parameterCopy[k] = state.image[101 + k];
        // A read-back confirms a write; it does not open the page again.
        if (readBackDone(state, TReadBack::parameters, events))
            return true;
        state.pollState = TPollState::live;
        events.startParameterDecode();
    } else if (firstRegister >= 32500 && firstRegister <= 32515) {
        statusArrived(state);
        // Only the registers this reply holds: a 12-register status reply
        // carries no communication code, which then reads as 0.
        const std::size_t first = firstRegister - 32500u;
        for (std::size_t k = first; k < first + words.size() && k < 14; ++k)
            state.statusCopy[k] = state.image[400 + k];
        takeAccessCodes(state);
        // The panel follows the controller's model on both links.
        if (first <= 1 && (state.statusCopy[1] == 2 || state.statusCopy[1] == 4))
            events.applyPanelVariant(state.statusCopy[1]);
        state.displayPage = 1;
        events.checkCommunicationPassword();
        readBackDone(state, TReadBack::status, events);
    }
    return true;
}

// Status data move the poll on to the live block, but never cancel a parameter
// read the user asked for: a status reply still on its way when "Parametrização"
// is chosen would otherwise swallow the request, and the page would not open.
void TPollCycle::statusArrived(TLinkState& state)
{
    if (state.pollState != TPollState::parameters)
        state.pollState = TPollState::live;
}

void TPollCycle::storeSerialRegister(TLinkState& state, std::uint16_t r, std::uint16_t value,
                                     TPollEvents& events)
{
    if (!state.linkOpen)
        return;
    if (r >= 32100 && r <= 32520)
        state.image[r - 32100u] = value;

    if (r >= 32100 && r <= 32199) {
        state.liveBlock = true;
        if (r == R::liveFirst + R::liveCount - 1)
            readBackDone(state, TReadBack::live, events);
    } else if (r >= 32200 && r <= 32300) {
        if (r >= 32201)
            state.parameterCopy[r - 32201u] = value;
        // A read-back confirms a write; it does not open the page again.
        if (state.readBackIssued & TReadBack::parameters) {
            if (r == R::parameterFirst + R::parameterCount - 1)
                readBackDone(state, TReadBack::parameters, events);
            return;
        }
        state.pollState = TPollState::statusWithoutCode;
        if (r == 32265) {
            state.enteredCode = 0;
            events.startParameterDecode();
        }
    } else if (r >= 32500 && r <= 32515) {
        if (r >= 32501)
            state.statusCopy[r - 32500u] = value;
        statusArrived(state);
        takeAccessCodes(state);
        if (state.statusCopy[1] == 2 || state.statusCopy[1] == 4)
            events.applyPanelVariant(state.statusCopy[1]);
        state.displayPage = 1;
        events.checkCommunicationPassword();
        if (r == R::statusFirst + R::statusWithoutCodeCount - 1)
            readBackDone(state, TReadBack::status, events);
    }
}
