#pragma once
#include "sim/SimClock.h"

#include <QObject>
#include <memory>
#include <QString>
#include <chrono>
#include <cstdint>
#include <vector>

class QSocketNotifier;
class TSimController;
class TSimLine;

// Serves a TSimController on a pseudo-terminal, as a controller on a serial
// line: Modbus RTU (a request ends with a silence) or ASCII (':' to CR LF).
// A client opens slavePath() like any serial port. Runs on the thread that
// owns it (and the controller), driven by the event loop, so the controller is
// only ever touched from that thread. The faults of the controller apply,
// with `echo` sending the request back at once, before the reply.
//
// A pseudo-terminal hands bytes on whatever its bit rate and parity say, so
// a client at the wrong settings would be understood anyway. With its own
// port settings given, the server compares them with those the client set on
// the line and, when they differ, hears the request as the garbage a real
// port would make of it: no unit answers. Linux keeps a pseudo-terminal's bit
// rate, PARODD and the input parity check (INPCK) as the client sets them, but
// forces eight data bits and clears PARENB: parity is told by INPCK, which a
// port with parity sets, and the data bits cannot be told at all.
class TSimPtyServer : public QObject {
    Q_OBJECT
public:
    // The settings of the units' own serial ports.
    struct TPortSettings {
        std::uint32_t baud = 0; // 0: whatever the client sets
        char parity = 'N';      // 'N', 'E' or 'O'
    };

    explicit TSimPtyServer(TSimController& controller, QObject* parent = nullptr);
    // Serves every unit of the line; the line outlives the server.
    explicit TSimPtyServer(TSimLine& line, QObject* parent = nullptr);
    ~TSimPtyServer() override;

    // Creates the pseudo-terminal; false with errorString() on failure.
    bool open(bool ascii = false);
    void close();
    bool isOpen() const { return master_ >= 0; }
    bool isAscii() const { return ascii_; }
    // The device a client opens, e.g. /dev/pts/3.
    QString slavePath() const { return slavePath_; }
    QString errorString() const { return error_; }
    TSimClock& clock() { return clock_; }

    // Silence that ends an RTU request, and so the device's turnaround: 3.5
    // characters at the line's current settings, at least 1.75 ms.
    std::chrono::microseconds requestSilence() const;
    int requestCount() const { return requests_; }

    void setPortSettings(const TPortSettings& settings) { port_ = settings; }
    TPortSettings portSettings() const { return port_; }
    // An adapter that hears its own transmissions: every request comes back
    // at once, whichever unit it was for and whether or not one answers.
    void setLineEcho(bool on) { lineEcho_ = on; }
    // Whether the settings the client set on the line now match the units' own.
    bool clientMatchesPort() const;

signals:
    void requestReceived(); // a request with a good checksum arrived

private:
    void readable();
    void rtuFrameEnded();
    void startSilence();
    void scanAscii();
    void serve(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& wire);
    std::vector<std::uint8_t> encode(std::uint8_t address, const std::vector<std::uint8_t>& pdu, bool corrupt) const;
    void send(const std::vector<std::uint8_t>& bytes);

    std::unique_ptr<TSimLine> ownLine_; // a line of the one controller given
    TSimLine& line_;
    TSimClock clock_;
    int master_ = -1;
    int slaveHold_ = -1; // keeps the line up while no client has it open
    QString slavePath_;
    QString error_;
    bool ascii_ = false;
    TPortSettings port_;
    bool lineEcho_ = false;
    bool busy_ = false; // a delayed reply is pending: the device is not listening
    int requests_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    // A timer with microsecond resolution: the silence is 1.75 ms at fast rates.
    int silenceTimer_ = -1;
    QSocketNotifier* silenceNotifier_ = nullptr;
    std::vector<std::uint8_t> buffer_;
};
