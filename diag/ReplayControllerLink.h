#pragma once
// The link in force during a replay: nothing is attached, so the window's own
// poll and key requests are dropped here (and counted), while the recorded
// session supplies what the controller said.
#include "link/ControllerLink.h"

#include <cstddef>

class TReplayControllerLink : public TControllerLink {
public:
    void readHoldingRegisters(std::uint16_t, std::uint16_t) override { ++m_dropped; }
    void writeSingleRegister(std::uint16_t, std::uint16_t, TWritePurpose) override { ++m_dropped; }
    void writeMultipleRegisters(std::uint16_t, std::span<const std::uint16_t>, TWritePurpose) override { ++m_dropped; }
    void forgetPendingWrites() override {}
    // Nothing is sent, so nothing waits for a reply.
    int replyTimeoutMs() const override { return 0; }

    // Requests of the window that went nowhere.
    std::size_t dropped() const { return m_dropped; }

private:
    std::size_t m_dropped = 0;
};
