#pragma once
// The link in force: every request to the controller (the poll reads, the
// key codes, the parameter block, the clock, the maintenance mark) leaves
// through this interface, so its callers never ask which link is open. A
// write the controller refuses, or that no valid reply confirms in time, is
// handed to onWriteFailed with what it was for; one it acknowledges, to
// onWriteConfirmed.
#include <QString>

#include <cstdint>
#include <functional>
#include <span>

enum class TWritePurpose { key, parameters, clock, maintenance };

struct TWriteFailure {
    TWritePurpose purpose = TWritePurpose::key;
    std::uint8_t exceptionCode = 0; // 0: no valid reply in time
};

class TControllerLink {
public:
    virtual ~TControllerLink() = default;

    // Requests; each throws when the link cannot take it (the serial client's errors).
    virtual void readHoldingRegisters(std::uint16_t first, std::uint16_t count) = 0;
    virtual void writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose) = 0;
    virtual void writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                        TWritePurpose purpose) = 0;
    // Forget writes still waiting for their reply (the link closed).
    virtual void forgetPendingWrites() = 0;
    // How long a request waits for its reply on this link.
    virtual int replyTimeoutMs() const = 0;

    std::function<void(const TWriteFailure&)> onWriteFailed;
    // A write the controller acknowledged in time.
    std::function<void(TWritePurpose)> onWriteConfirmed;
    // A read that no valid reply answered: a time-out, a broken or foreign
    // reply (0), or the controller's exception (its code). What a valid read
    // brings is stored by the window.
    std::function<void(std::uint8_t exceptionCode)> onReadFailed;

    // The reason of a failure in words, for the user.
    static QString reason(const TWriteFailure& failure, int timeoutMs);
    // What was not written, for the user ("os parâmetros", "o acerto do relógio"...).
    static QString what(TWritePurpose purpose);
};
