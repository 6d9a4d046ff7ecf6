/*
 * Runs a controller link one request at a time and throws a TCtlError when something fails. open()
 * builds the link from the options, subscribes to its frame bus and installs callbacks that store
 * the outcome or set lost, and each callback then calls wake(). Each request clears the
 * per-request state in begin() and issues the call. It then blocks in wait(), a local event loop
 * that wakes on every callback, until an outcome arrives, the link is lost or a time limit passes.
 * The bytes sent and heard are kept so that failed() can explain a missing or bad reply.
 */
#include "cli/CtlSession.h"

#include "cli/FrameDiagnosis.h"
#include "link/LinkFactory.h"
#include "link/PortOpenFailure.h"
#include "modbus/ModbusFrame.h"
#include "modbus/PortHolder.h"
#include "modbus/SerialPort.h"

#include <QEventLoop>
#include <QTimer>

TCtlSession::TCtlSession(const TCtlOptions& options)
    : options(options)
{
    // Frame times and elapsedMs() count from construction of the session, not from open().
    clock.start();
}

TCtlSession::~TCtlSession()
{
    // link stays null when open() was never called. The callbacks are cleared before close() so
    // that a state change it reports cannot reach a session that is being destroyed.
    if (link) {
        link->onStateChanged = nullptr;
        link->onReadDone = nullptr;
        link->onWriteDone = nullptr;
        link->setFrameBus(nullptr);
        link->close();
    }
}

void TCtlSession::open()
{
    const TLinkDescription description = options.linkDescription();
    link = TLinkFactory::make(description);
    // The subscription is made before the bus is handed to the link, so the first frame the link
    // reports is already seen.
    bus.subscribe([this](const TFrameEvent& event) { frameSeen(event); });
    link->setFrameBus(&bus);
    // A failed or closed link sets lost, which ends any wait for a request at once instead of at
    // its time limit.
    link->onStateChanged = [this](TLinkOpenState state) {
        if (state == TLinkOpenState::failed || state == TLinkOpenState::closed)
            lost = true;
        wake();
    };
    // The unit, address and count passed back are not used: only one request is in flight, so any
    // outcome belongs to it.
    link->onReadDone = [this](std::uint8_t, std::uint16_t, std::uint16_t, const TLinkOutcome& o) {
        outcome = o;
        wake();
    };
    link->onWriteDone = [this](std::uint8_t, TWritePurpose, const TLinkOutcome& o) {
        outcome = o;
        wake();
    };
    link->open();
    // The connection to a gateway is bounded by the time-out of a reply: a
    // gateway that does not take it in that time would not answer a request either.
    wait([this] { return link->openState() != TLinkOpenState::opening; }, options.timeoutMs + 1000);
    // A link that opened clears lost, which a failed or closed state reported earlier may have
    // left set.
    if (link->isOpen()) {
        lost = false;
        return;
    }
    // A failed link has its own cause. A link still opening when the limit passed gets the
    // time-out message, for example "no answer in 1000 ms" after a wait of 2000 ms.
    if (link->openState() == TLinkOpenState::failed)
        throw openFailure(link->failure(), options);
    throw TCtlError(TExitCode::connectFailed,
                    QStringLiteral("cannot connect to the gateway at %1: no answer in %2 ms (--timeout)")
                        .arg(description.where())
                        .arg(options.timeoutMs)
                        .toStdString());
}

// A port that would not open is handled by the serial overload, using the port named in the
// options. A connection time-out gets the --timeout text, and any other failure gets the system's
// text.
TCtlError TCtlSession::openFailure(const TLinkFailure& failure, const TCtlOptions& options)
{
    if (failure.kind == TLinkFailure::TKind::portOpen)
        return openFailure(options.serialPort.toStdString(), failure.systemError, failure.systemText.toStdString());
    const QString why = failure.kind == TLinkFailure::TKind::connectTimeout
                            ? QStringLiteral("no answer in %1 ms (--timeout)").arg(options.timeoutMs)
                            : failure.systemText;
    return TCtlError(TExitCode::connectFailed,
                     QStringLiteral("cannot connect to the gateway at %1: %2").arg(failure.where, why).toStdString());
}

// A sent frame replaces lastRequest. Received bytes are appended, so heard collects every byte
// since begin(), even when it spans several frames.
void TCtlSession::frameSeen(const TFrameEvent& event)
{
    if (event.bytes.empty())
        return;
    const bool sent = event.kind == TFrameKind::sent;
    if (sent)
        lastRequest = event.bytes;
    else
        heard.insert(heard.end(), event.bytes.begin(), event.bytes.end());
    if (onFrame)
        onFrame(clock.elapsed(), sent, event.bytes);
}

// A TCP link is always treated as RTU to a gateway, whatever --ascii says.
TFrameDiagnosis::TFraming TCtlSession::framing() const
{
    if (options.link == TCtlOptions::TLinkKind::tcp)
        return TFrameDiagnosis::TFraming::rtuOverTcp;
    return options.ascii ? TFrameDiagnosis::TFraming::ascii : TFrameDiagnosis::TFraming::rtu;
}

// Clearing these keeps a late outcome or stale bytes of the previous request from being taken for
// this one's. lost is not cleared, so a lost link stays lost.
void TCtlSession::begin()
{
    outcome.reset();
    heard.clear();
    lastRequest.clear();
}

// The single-shot timer bounds the whole wait and is not restarted by each wake. exec() is
// re-entered after every wake until the condition holds or the timer fires.
void TCtlSession::wait(const std::function<bool()>& done, int limitMs)
{
    QEventLoop loop;
    QTimer limit;
    bool timedOut = false;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    limit.start(limitMs);
    // Storing the loop lets wake() quit it. Resetting it afterwards makes a wake that comes after
    // the wait do nothing.
    waiting = &loop;
    // Every outcome, frame or change of the link calls wake(); the condition is looked at again then.
    while (!done() && !timedOut)
        loop.exec();
    waiting = nullptr;
}

void TCtlSession::wake()
{
    if (waiting)
        waiting->quit();
}

// The checks run in order. A Modbus exception comes first, then a lost link or an unsent request,
// and then what the heard bytes tell. The function always throws.
void TCtlSession::failed(const TLinkOutcome& o, const std::string& what)
{
    const std::string unit = std::to_string(options.unit);
    if (o.kind == TLinkOutcome::TKind::exception)
        throw TCtlError(TExitCode::exception, what + ": exception " + std::to_string(o.exceptionCode) + " (" +
                                                  TFrameDiagnosis::exceptionName(o.exceptionCode) + ")");
    if (lost || o.kind == TLinkOutcome::TKind::notSent)
        throw TCtlError(TExitCode::linkLost, "the link closed while waiting for unit " + unit + " to reply");
    const TCtlError diagnosis =
        TFrameDiagnosis::diagnose(lastRequest, heard, options.unit, framing(), options.linkHint().toStdString());
    // The link says another unit replied, but the bytes did not show it. The link's own unit
    // number then gives the message. A byte-based otherUnit diagnosis is kept as it is.
    if (o.kind == TLinkOutcome::TKind::foreign && diagnosis.code() != TExitCode::otherUnit)
        throw TCtlError(TExitCode::otherUnit, "a reply came from unit " + std::to_string(o.heardUnit) +
                                                  ", not from unit " + unit + "; check --unit");
    throw diagnosis;
}

std::vector<std::uint16_t> TCtlSession::read(std::uint16_t first, std::uint16_t count)
{
    begin();
    link->readHoldingRegisters(options.unit, first, count);
    // The link reports its own time-out; the extra second only guards against
    // none coming. A link may first hold the line quiet after an earlier
    // time-out, so that a reply that comes late cannot pass for this one's.
    const int hold = static_cast<int>(ModbusFrame::lateReplyWindowMs(static_cast<std::uint32_t>(options.timeoutMs)));
    // For example, a 1000 ms time-out with a late-reply window of W ms allows 2000 + W ms in all.
    wait([this] { return outcome.has_value() || lost; }, options.timeoutMs + hold + 1000);
    // Only a successful outcome with exactly count words is returned. A reply of another length is
    // handed to failed() like any other failure.
    if (outcome && outcome->ok() && outcome->words.size() == count)
        return outcome->words;
    failed(outcome.value_or(TLinkOutcome{}), "unit " + std::to_string(options.unit) + " refused the request");
}

void TCtlSession::writeSingle(std::uint16_t reg, std::uint16_t value, TWritePurpose purpose)
{
    begin();
    link->writeSingleRegister(options.unit, reg, value, purpose);
    // Both writes share finishWrite(), which applies the same success test to either one.
    finishWrite(purpose);
}

void TCtlSession::writeMultiple(std::uint16_t first, std::span<const std::uint16_t> values, TWritePurpose purpose)
{
    begin();
    link->writeMultipleRegisters(options.unit, first, values, purpose);
    finishWrite(purpose);
}

void TCtlSession::finishWrite(TWritePurpose purpose)
{
    // Unlike read(), this limit adds no late-reply window: the time-out plus one second.
    wait([this] { return outcome.has_value() || lost; }, options.timeoutMs + 1000);
    if (outcome && outcome->ok())
        return;
    failed(outcome.value_or(TLinkOutcome{}), TControllerLink::what(purpose).toStdString());
}

// The system error number is mapped to a reason. A busy port names the program holding its device,
// or "another program" if none is found. Any other reason shows the system's text.
TCtlError TCtlSession::openFailure(const std::string& port, int systemError, const std::string& what)
{
    switch (TPortOpenFailure::reason(systemError)) {
    case TPortOpenFailure::TReason::missing:
        return TCtlError(TExitCode::noPort, "the serial port " + port + " does not exist");
    case TPortOpenFailure::TReason::permission:
        return TCtlError(TExitCode::permission,
                         "permission denied on " + port +
                             ": join the group that owns it (on Debian: sudo adduser $USER dialout, then log in again)");
    case TPortOpenFailure::TReason::busy: {
        const std::string device = TSerialPort::devicePath(port);
        const std::optional<TPortHolder> holder = TPortHolder::find(device);
        return TCtlError(TExitCode::noPort, "the port " + device + " is in use by " +
                                                (holder ? holder->text() : std::string("another program")));
    }
    case TPortOpenFailure::TReason::other: break;
    }
    return TCtlError(TExitCode::noPort, "cannot open " + port + ": " + what);
}
