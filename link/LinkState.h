#pragma once
#include "link/PollState.h"

#include <array>
#include <cstdint>

// Everything the window knows about the connected controller: the register
// image with its side copies, the flags and the poll state. Plain data owned by
// the main window and changed only on the UI thread.
struct TLinkState {
    static constexpr int imageSize = 501;       // registers 32100..32600
    static constexpr int statusSize = 16;       // element k = register 32500 + k, k = 1..15
    static constexpr int parameterSize = 120;   // word k = register 32201 + k
    static constexpr std::uint16_t noCodeEntered = 0xFFFE;
    static constexpr std::uint16_t codeCancelled = 0xFFFF;

    std::array<std::uint16_t, imageSize> image{};
    std::array<std::uint16_t, statusSize> statusCopy{};
    std::array<std::uint16_t, parameterSize> parameterCopy{};
    // Copies of the password codes at 32510, 32511, 32512 and 32513.
    std::array<std::uint16_t, 4> accessCodes{};

    TPollState pollState = TPollState::status;
    bool linkOpen = false;
    bool passwordAccepted = false;
    bool liveBlock = false;

    std::uint16_t enteredCode = noCodeEntered;
    bool communicationPromptShown = false;
    bool promptPending = false;
    bool fileLoaded = false;

    std::uint8_t displayPage = 1;

    // Blocks to read back to confirm a write that got no reply in time
    // (TReadBack bits), and those of them whose request has left: only a
    // reply to a request sent after the failure may settle it.
    std::uint8_t readBack = 0;
    std::uint8_t readBackIssued = 0;

    std::uint16_t reg(std::uint16_t registerNumber) const { return image.at(registerNumber - 32100u); }
    std::uint16_t parameterCode1() const { return accessCodes[0]; }
    std::uint16_t communicationCode() const { return accessCodes[3]; }
};
