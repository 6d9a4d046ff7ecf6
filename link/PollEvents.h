#pragma once
#include <cstdint>

// What storing a reply asks of the window. The poll cycle changes the link
// state itself and reports the consequences that need widgets or timers here.
class TPollEvents {
public:
    virtual ~TPollEvents() = default;
    // Start the one-shot parameter decode step (Timer2).
    virtual void startParameterDecode() = 0;
    // Run the communication password check with the current code copy.
    virtual void checkCommunicationPassword() = 0;
    // A status block reported this model code over the serial link.
    virtual void applyPanelVariant(std::uint16_t modelCode) = 0;
    // A block asked for to confirm a write (a TReadBack bit) has been stored.
    virtual void readBackArrived(std::uint8_t /*block*/) {}
};
