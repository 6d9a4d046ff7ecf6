#pragma once
// The link in force over the serial line: requests are queued on the Modbus
// client, whose worker sends them; a write's outcome comes back with its
// transaction and is matched by the transaction's number.
// Requests may name any unit of the line: each becomes a transaction that
// carries its own server address, so the client's own address (and what
// changing it drops) stays as it was for the calls without a unit. A reply
// from another unit is never taken: the client waits on for the right one,
// and if none comes the request ends as foreign.
// Unlike the gateway, one wire carries every unit's frames both ways: after a
// time-out the master keeps the whole line quiet for the late reply before
// any request leaves, whatever its unit, since a request sent into a late
// reply would garble both. A silent unit so costs the line its time-out and
// that quiet, and nothing else.
#include "link/ControllerLink.h"
#include "link/FrameBus.h"
#include "link/LinkDescription.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class TModbusClient;
class TModbusConnection;
struct TTransactionInfo;

class TSerialControllerLink : public TControllerLink {
public:
    // Poll reads still waiting in the connection's queue at most (of one unit,
    // for a read that names its unit): a silent controller must not let the
    // one-second requests pile up without end.
    static constexpr std::size_t maxQueuedPolls = 2;

    explicit TSerialControllerLink(TModbusClient* client);
    // The whole link on the port the description names: it owns the port's
    // connection and the Modbus master, and takes the master's results
    // itself. It comes closed.
    explicit TSerialControllerLink(const TLinkDescription& description);
    ~TSerialControllerLink() override;

    // Opens the port; one that will not open leaves the link failed, with why.
    void open() override;
    // Closes the port; the requests still waiting end as not sent.
    void close() override;
    bool asciiFraming() const override;
    // The port's connection (for its settings dialogs and the line's own options).
    // The link follows its port: one opened or closed on the connection itself
    // (a settings dialog, an adapter pulled out) opens or closes the link.
    TModbusConnection* connection() const;
    // The Modbus master (for its count of failed attempts in a row).
    TModbusClient* client() const { return m_client; }

    void readHoldingRegisters(std::uint16_t first, std::uint16_t count) override;
    void writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose) override;
    void writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                TWritePurpose purpose) override;
    void forgetPendingWrites() override
    {
        m_pending.clear();
        m_requests.clear();
    }
    int replyTimeoutMs() const override;
    // The client's own server address.
    std::uint8_t ownUnit() const override;
    // Any unit of the line.
    void send(const TLinkRequest& request) override;
    using TControllerLink::readHoldingRegisters;
    using TControllerLink::writeMultipleRegisters;
    using TControllerLink::writeSingleRegister;

    // Every finished transaction of the client, from its OnTransactionProcessed.
    void transactionProcessed(const TTransactionInfo& info, std::uint8_t command);
    // The values of a read, from the client's OnHoldingRegistersRead (which
    // comes just before OnTransactionProcessed): forwarded, they come with
    // the read's outcome in onReadDone.
    void holdingRegistersRead(const TTransactionInfo& info, const std::vector<std::uint16_t>& values);
    // For a user with no register store of its own: the link takes the
    // client's OnHoldingRegistersRead and OnTransactionProcessed itself, and
    // every outcome, values included, comes through onReadDone and onWriteDone.
    void listenToClient();

    std::size_t pendingWrites() const { return m_pending.size(); }

    // Publishes every frame the client's connection sends or hears, and every
    // request that timed out, on 'bus' (nullptr: no longer).
    void setFrameBus(TFrameBus* bus) override;

    // Requests sent with send() whose outcome is not in yet.
    std::size_t pendingRequests() const { return m_requests.size(); }

    // Transactions followed at most: those a closed connection or a changed
    // address dropped never come back, and must not pile up.
    static constexpr std::size_t maxFollowed = 256;

private:
    struct TFollowed {
        TLinkRequest::TKind kind = TLinkRequest::TKind::read;
        std::uint8_t unit = 0;
        std::uint16_t first = 0;
        std::uint16_t count = 0;
        TWritePurpose purpose = TWritePurpose::key;
        std::vector<std::uint16_t> words;
    };
    void follow(std::uint32_t id, const TLinkRequest& request);
    // The port closed: what was waiting ends as not sent.
    void portClosed();
    static TLinkOutcome outcomeOf(const TTransactionInfo& info);

    std::unique_ptr<TModbusConnection> m_ownConnection;
    std::unique_ptr<TModbusClient> m_ownClient;
    TModbusClient* m_client;
    TFrameBus* m_bus = nullptr;
    std::unordered_map<std::uint32_t, TWritePurpose> m_pending;
    std::map<std::uint32_t, TFollowed> m_requests;
};
