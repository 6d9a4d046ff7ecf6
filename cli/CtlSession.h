#pragma once
// One conversation with the controller for r47ctl: the link in force (the
// same TCP or serial link the window uses) driven request by request. Each
// call waits in a local event loop for its own reply, so a command reads as a
// sequence of steps; a failure comes back as a TCtlError naming its cause.
#include "cli/CtlError.h"
#include "cli/CtlOptions.h"
#include "cli/FrameDiagnosis.h"
#include "link/ControllerLink.h"
#include "link/TcpReplyAssembler.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QEventLoop;
class QTcpSocket;
class TModbusClient;
class TModbusConnection;
class TSerialControllerLink;
class TTcpControllerLink;
struct TTransactionInfo;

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
    static TCtlError openFailure(const std::string& port, int systemError, const std::string& what,
                                 const std::string& detail);

    // Milliseconds since the session began, the time of its frames.
    qint64 elapsedMs() const { return clock.elapsed(); }

    // Every frame sent (true) or heard (false), with milliseconds since open().
    std::function<void(qint64 ms, bool sent, const std::vector<std::uint8_t>& bytes)> onFrame;

private:
    void openTcp();
    void openSerial();
    void tcpRead();
    void serialRead(const TTransactionInfo& info, std::uint16_t startReg, const std::vector<std::uint16_t>& values);
    void serialFailed(const TTransactionInfo& info);
    void frame(bool sent, const std::vector<std::uint8_t>& bytes);
    void begin(std::vector<std::uint8_t> request);
    void wait(const std::function<bool()>& done, int limitMs);
    void wake();
    TControllerLink& link();
    TFrameDiagnosis::TFraming framing() const;
    void finishWrite(TWritePurpose purpose);
    [[noreturn]] void failNoValidReply();

    TCtlOptions options;
    QElapsedTimer clock;
    std::unique_ptr<QTcpSocket> socket;
    TTcpReplyAssembler replies;
    std::unique_ptr<TTcpControllerLink> tcpLink;
    std::unique_ptr<TModbusConnection> connection;
    std::unique_ptr<TModbusClient> client;
    std::unique_ptr<TSerialControllerLink> serialLink;

    // The request in flight and what came back for it.
    std::uint16_t wantedFirst = 0;
    std::optional<std::vector<std::uint16_t>> readResult;
    std::optional<TWriteFailure> writeFailure;
    std::optional<TCtlError> failure;
    std::vector<std::uint8_t> lastRequest;
    std::vector<std::uint8_t> heard;
    bool lost = false;
    bool readMissed = false; // the TCP link's own time-out of the read in flight
    QEventLoop* waiting = nullptr;
};
