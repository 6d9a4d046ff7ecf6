#pragma once
// One conversation with the controller for r47ctl: the whole link the
// options describe (built by the link factory, as the window's is), driven
// request by request. Each call waits in a local event loop for its own
// outcome, so a command reads as a sequence of steps; a failure comes back as
// a TCtlError naming its cause.
#include "cli/CtlError.h"
#include "cli/CtlOptions.h"
#include "cli/FrameDiagnosis.h"
#include "link/ControllerLink.h"
#include "link/FrameBus.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QEventLoop;

class TCtlSession : public QObject {
    Q_OBJECT
public:
    explicit TCtlSession(const TCtlOptions& options);
    ~TCtlSession() override;

    void open();
    std::vector<std::uint16_t> read(std::uint16_t first, std::uint16_t count);
    void writeSingle(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose);
    void writeMultiple(std::uint16_t first, std::span<const std::uint16_t> values, TWritePurpose purpose);

    // The error of a serial port that would not open, by the system's error number.
    static TCtlError openFailure(const std::string& port, int systemError, const std::string& what);
    // The error of a link that would not open.
    static TCtlError openFailure(const TLinkFailure& failure, const TCtlOptions& options);

    // Milliseconds since the session began, the time of its frames.
    qint64 elapsedMs() const { return clock.elapsed(); }

    // Every frame sent (true) or heard (false), with milliseconds since open().
    std::function<void(qint64 ms, bool sent, const std::vector<std::uint8_t>& bytes)> onFrame;

private:
    void frameSeen(const TFrameEvent& event);
    void begin();
    // Waits for the write's outcome; throws unless the unit acknowledged it.
    void finishWrite(TWritePurpose purpose);
    void wait(const std::function<bool()>& done, int limitMs);
    void wake();
    TFrameDiagnosis::TFraming framing() const;
    // The request ended without a valid reply: why, as the exit code and message say it.
    [[noreturn]] void failed(const TLinkOutcome& outcome, const std::string& what);

    TCtlOptions options;
    QElapsedTimer clock;
    TFrameBus bus;
    std::unique_ptr<TControllerLink> link;

    // The outcome of the request in flight, and the bytes of its exchange.
    std::optional<TLinkOutcome> outcome;
    std::vector<std::uint8_t> lastRequest;
    std::vector<std::uint8_t> heard;
    bool lost = false;
    QEventLoop* waiting = nullptr;
};
