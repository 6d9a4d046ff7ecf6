#pragma once
// The link in force over the serial line: requests are queued on the Modbus
// client, whose worker sends them; a write's outcome comes back with its
// transaction and is matched by the transaction's number.
#include "link/ControllerLink.h"
#include "link/FrameBus.h"

#include <cstdint>
#include <unordered_map>

class TModbusClient;
class TModbusConnection;
struct TTransactionInfo;

class TSerialControllerLink : public TControllerLink {
public:
    // Poll reads still waiting in the connection's queue at most: a silent
    // controller must not let the one-second requests pile up without end.
    static constexpr std::size_t maxQueuedPolls = 2;

    explicit TSerialControllerLink(TModbusClient* client);

    void readHoldingRegisters(std::uint16_t first, std::uint16_t count) override;
    void writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose) override;
    void writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                TWritePurpose purpose) override;
    void forgetPendingWrites() override { m_pending.clear(); }
    int replyTimeoutMs() const override;

    // Every finished transaction of the client, from its OnTransactionProcessed.
    void transactionProcessed(const TTransactionInfo& info, std::uint8_t command);

    std::size_t pendingWrites() const { return m_pending.size(); }

    // Publishes every frame the client's connection sends or hears, and every
    // request that timed out, on 'bus' (nullptr: no longer).
    void setFrameBus(TFrameBus* bus);

private:
    TModbusClient* m_client;
    TFrameBus* m_bus = nullptr;
    std::unordered_map<std::uint32_t, TWritePurpose> m_pending;
};
