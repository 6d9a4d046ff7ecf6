#pragma once
// The link in force: every request to the controller (the poll reads, the
// key codes, the parameter block, the clock, the maintenance mark) leaves
// through this interface, so its callers never ask which link is open. A
// write the controller refuses, or that no valid reply confirms in time, is
// handed to onWriteFailed with what it was for; one it acknowledges, to
// onWriteConfirmed.
//
// A link is a line, not a controller: several unit addresses may share one
// serial line or one gateway. Every request may name its unit; the calls
// without one go to the link's own unit (the one it was set up for). Each
// request ends in exactly one outcome, told with its unit to onReadDone or
// onWriteDone, whichever transport carries it. The older callbacks
// (onReadFailed, onWriteFailed, onWriteConfirmed) speak for the link's own
// unit only, as they always did.
#include "link/LinkFailure.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

enum class TWritePurpose { key, parameters, clock, maintenance };

struct TWriteFailure {
    TWritePurpose purpose = TWritePurpose::key;
    std::uint8_t exceptionCode = 0; // 0: no valid reply in time
};

// What became of one request.
struct TLinkOutcome {
    enum class TKind : std::uint8_t {
        answered,  // a valid reply: a read's values, a write acknowledged
        exception, // the unit refused it with an exception (exceptionCode)
        timeout,   // nothing valid came in time
        foreign,   // a well-formed reply came, from another unit (heardUnit); never taken as this one's
        invalid,   // a damaged or malformed reply (bad check, wrong function or shape)
        notSent,   // never left: the queue gave way, or the link was not open
    };
    TKind kind = TKind::timeout;
    std::uint8_t exceptionCode = 0;   // exception
    std::uint8_t heardUnit = 0;       // foreign
    std::vector<std::uint16_t> words; // answered read

    bool ok() const { return kind == TKind::answered; }
    // The code the older callbacks take: the exception's, else 0.
    std::uint8_t failureCode() const { return kind == TKind::exception ? exceptionCode : std::uint8_t{0}; }
};

// One request as the link carries it.
struct TLinkRequest {
    enum class TKind : std::uint8_t { read, writeSingle, writeMultiple };
    TKind kind = TKind::read;
    std::uint8_t unit = 1;
    std::uint16_t first = 0;  // the register read or written first
    std::uint16_t count = 0;  // registers read or written
    std::vector<std::uint16_t> values; // written
    TWritePurpose purpose = TWritePurpose::key;

    static TLinkRequest read(std::uint8_t unit, std::uint16_t first, std::uint16_t count);
    static TLinkRequest writeSingle(std::uint8_t unit, std::uint16_t reg, std::uint16_t value, TWritePurpose purpose);
    static TLinkRequest writeMultiple(std::uint8_t unit, std::uint16_t first, std::span<const std::uint16_t> values,
                                      TWritePurpose purpose);
    bool isRead() const { return kind == TKind::read; }
};

// Where a whole link stands.
enum class TLinkOpenState : std::uint8_t {
    closed,  // not open, and nothing went wrong (or never opened)
    opening, // the connection or the port is being opened
    open,    // requests may leave
    closing, // closing on purpose; closed follows
    failed,  // it would not open, or the other end closed it: failure() says why
};

class TFrameBus;

class TControllerLink {
public:
    virtual ~TControllerLink() = default;

    // Requests to the link's own unit; each throws when the link cannot take
    // it (the serial client's errors).
    virtual void readHoldingRegisters(std::uint16_t first, std::uint16_t count) = 0;
    virtual void writeSingleRegister(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose) = 0;
    virtual void writeMultipleRegisters(std::uint16_t first, std::span<const std::uint16_t> values,
                                        TWritePurpose purpose) = 0;
    // Forget writes still waiting for their reply (the link closed).
    virtual void forgetPendingWrites() = 0;
    // How long a request waits for its reply on this link.
    virtual int replyTimeoutMs() const = 0;

    // The unit the calls without one go to.
    virtual std::uint8_t ownUnit() const { return 1; }
    // Any request, to any unit of the line. A link that serves one unit only
    // passes requests for it to the calls above and throws for any other.
    virtual void send(const TLinkRequest& request);
    // The same, named by unit.
    void readHoldingRegisters(std::uint8_t unit, std::uint16_t first, std::uint16_t count)
    {
        send(TLinkRequest::read(unit, first, count));
    }
    void writeSingleRegister(std::uint8_t unit, std::uint16_t reg, std::uint16_t value, TWritePurpose purpose)
    {
        send(TLinkRequest::writeSingle(unit, reg, value, purpose));
    }
    void writeMultipleRegisters(std::uint8_t unit, std::uint16_t first, std::span<const std::uint16_t> values,
                                TWritePurpose purpose)
    {
        send(TLinkRequest::writeMultiple(unit, first, values, purpose));
    }

    // Every read's outcome, of every unit: the values when answered.
    std::function<void(std::uint8_t unit, std::uint16_t first, std::uint16_t count, const TLinkOutcome&)> onReadDone;
    // Every write's outcome, of every unit.
    std::function<void(std::uint8_t unit, TWritePurpose purpose, const TLinkOutcome&)> onWriteDone;

    std::function<void(const TWriteFailure&)> onWriteFailed;
    // A write the controller acknowledged in time.
    std::function<void(TWritePurpose)> onWriteConfirmed;
    // A read that no valid reply answered: a time-out, a broken or foreign
    // reply (0), or the controller's exception (its code). What a valid read
    // brings is stored by the window.
    std::function<void(std::uint8_t exceptionCode)> onReadFailed;

    // The whole link. A link built by TLinkFactory owns its transport and
    // comes closed; open() opens it and the state goes opening, then open or
    // failed (failure() says why). A link around a transport its owner opens,
    // or a stand-in for tests, stays open and these do nothing.
    virtual void open() {}
    // Closes on purpose: requests still waiting end as not sent, no failure is told.
    virtual void close() {}
    // Closes at once, without waiting for what is being written (the program
    // is ending); a link whose close is already immediate just closes.
    virtual void abort() { close(); }
    TLinkOpenState openState() const { return m_state; }
    bool isOpen() const { return m_state == TLinkOpenState::open; }
    const TLinkFailure& failure() const { return m_failure; }
    // The state changed (a failure is set before the state goes failed).
    std::function<void(TLinkOpenState)> onStateChanged;
    // Every frame sent and heard, and every request no reply answered, is
    // published here with its time while set (nullptr: no longer).
    virtual void setFrameBus(TFrameBus* bus) { (void)bus; }
    // How the frames are written on this link (for their decoding).
    virtual bool asciiFraming() const { return false; }
    static QString stateName(TLinkOpenState state);

    // The reason of a failure in words, for the user.
    static QString reason(const TWriteFailure& failure, int timeoutMs);
    // The outcome's name, for logs and tests ("answered", "exception 02", "foreign unit 3"...).
    static QString describe(const TLinkOutcome& outcome);
    // What was not written, for the user ("os parâmetros", "o acerto do relógio"...).
    static QString what(TWritePurpose purpose);

protected:
    // Sets the state and tells onStateChanged when it changed.
    void changeState(TLinkOpenState state);
    // Keeps why the link failed and goes failed.
    void fail(const TLinkFailure& failure);

private:
    TLinkOpenState m_state = TLinkOpenState::open;
    TLinkFailure m_failure;
};
