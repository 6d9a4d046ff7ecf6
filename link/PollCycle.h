#pragma once
#include "link/LinkState.h"

#include <cstdint>
#include <optional>
#include <span>

class TPollEvents;

// One read request of the poll cycle.
struct TPollRequest {
    std::uint16_t firstRegister = 0;
    std::uint16_t count = 0;
    bool hideTransferPanel = false; // the live block ends a transfer ("Transferindo...")
    bool readBack = false;          // the block confirms a write that got no reply
    bool operator==(const TPollRequest&) const = default;
};

// The poll cycle: which block to ask for at each one-second step, and how a
// reply (a TCP block or one serial register) is stored with its consequences.
class TPollCycle {
public:
    // The request of this step, or nothing while the link is closed.
    static std::optional<TPollRequest> step(TLinkState& state);

    // Link opened / closed, the state part of the window's steps.
    static void linkOpened(TLinkState& state);
    static void linkClosed(TLinkState& state);

    // A validated TCP read reply attributed to its first register. Returns false
    // (and stores nothing) when the block would not fit the register image or
    // the link is closed.
    static bool storeTcpBlock(TLinkState& state, std::uint16_t firstRegister,
                              std::span<const std::uint16_t> words, TPollEvents& events);

    // One register of a serial read reply; ignored while the link is closed.
    static void storeSerialRegister(TLinkState& state, std::uint16_t registerNumber,
                                    std::uint16_t value, TPollEvents& events);

private:
    static void statusArrived(TLinkState& state);
    static std::optional<TPollRequest> readBackStep(TLinkState& state);
    // The read-back of `block` has been stored, if one was asked for.
    static bool readBackDone(TLinkState& state, std::uint8_t block, TPollEvents& events);
};
