#include "link/CommunicationPasswordCheck.h"

using TStep = TCommunicationPasswordCheck::TStep;
using TAction = TCommunicationPasswordCheck::TAction;

TStep TCommunicationPasswordCheck::check()
{
    // A reply handled after the link closed would otherwise mark the prompt as
    // shown, and the next connection would wait for a dialog that never opens.
    if (!state.linkOpen)
        return {};

    const std::uint16_t code = state.communicationCode();
    if (code == 0) {
        state.passwordAccepted = true;
        return {TAction::accepted};
    }
    state.passwordAccepted = false;

    if (!state.communicationPromptShown) {
        state.communicationPromptShown = true;
        state.promptPending = true;
        closeRequested = false;
        return {TAction::showPrompt, true};
    }
    if (state.enteredCode == code) {
        state.passwordAccepted = true;
        return {TAction::accepted, true};
    }
    return mismatch(true);
}

TStep TCommunicationPasswordCheck::answered(std::optional<std::uint16_t> enteredCode)
{
    state.promptPending = false;
    // The link dropped while the dialog was open: the answer belongs to no connection.
    if (!state.linkOpen)
        return {};
    if (!enteredCode) {
        closeRequested = true;
        return {TAction::closeLink};
    }
    state.enteredCode = *enteredCode;

    const std::uint16_t code = state.communicationCode();
    // A status reply during the dialog may have said that no password is needed any more.
    if (code == 0 || state.enteredCode == code) {
        state.passwordAccepted = true;
        return {TAction::accepted};
    }
    return mismatch(false);
}

TStep TCommunicationPasswordCheck::mismatch(bool requestLines)
{
    state.passwordAccepted = false;
    if (state.promptPending || closeRequested)
        return {TAction::nothingMore, requestLines};
    closeRequested = true;
    // Over TCP the user is told why the connection ends; the serial link just drops.
    return {TAction::closeLink, requestLines, link == TLink::tcp};
}
