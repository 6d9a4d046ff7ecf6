#pragma once
#include "modbus/FrameSource.h"
#include "modbus/SerialLineSettings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The serial port layer over POSIX: exclusive non-blocking open, a character
// wait that honours its time-out (and can be interrupted), reads that never
// block, writes bounded by their time-out, purge and the modem lines.
// One thread does the I/O; interrupt() and the line settings may be called
// from another.
class TSerialPort : public TFrameSource {
public:
    TSerialPort();
    ~TSerialPort() override;
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    // "/dev/ttyUSB0" as it is, "COM3" → "/dev/ttyS2", "ttyUSB0" → "/dev/ttyUSB0".
    static std::string devicePath(const std::string& portName);

    // Throws EModbusError "Could not open serial port"; its systemError is the
    // errno (EACCES when the user may not use the device) and detail says why.
    void open(const std::string& portName);
    // Uses a descriptor someone else opened and keeps open.
    void hook(int fd);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    bool isHooked() const { return hooked_; }
    int handle() const { return fd_; }

    // 0 or the errno; refusals a pseudo-terminal gives for what a real line accepts are not errors.
    int configure(const TSerialLineSettings& settings);
    void setRts(bool on);
    void setDtr(bool on);

    using Clock = std::chrono::steady_clock;

    // Both end at their exact time: a 16 ms wait is 16 ms, not 15.
    bool waitForCharacter(std::uint32_t timeoutMs) override;
    bool waitForCharacterUntil(Clock::time_point deadline);
    // Returns once the line has been silent for `gap` since `lastActivity`;
    // characters arriving meanwhile are read and dropped and start the gap
    // again. Gives up after `limit` on a line that never falls silent.
    void waitForSilence(Clock::time_point lastActivity, std::chrono::microseconds gap,
        std::chrono::milliseconds limit);
    // DTR/DSR flow control: true once DSR is raised, false when it is still
    // low after the time-out (or the wait was interrupted). A device without
    // modem lines (a pseudo-terminal) reads as ready.
    bool waitForDsr(std::uint32_t timeoutMs);
    // The modem-line read (TIOCMGET); tests put in a line state of their own.
    // Returns false when the device has no modem lines.
    using TModemStatusReader = std::function<bool(int fd, int& lines)>;
    void setModemStatusReader(TModemStatusReader reader);
    // When the last character was read off the line.
    Clock::time_point lastReadTime() const { return lastRead_; }
    std::size_t readAvailable(std::uint8_t* buffer, std::size_t room) override;
    // True only when every byte was handed to the driver within the time-out.
    bool write(const std::uint8_t* bytes, std::size_t length, std::uint32_t timeoutMs);
    // Waits until the driver has sent everything, at most timeoutMs; with
    // untilLineIdle also waits for the last character to leave the wire.
    // True when everything written has left the driver within the time.
    bool flush(std::uint32_t timeoutMs, bool untilLineIdle);
    void purge(bool receive, bool transmit);

    // Ends a waitForCharacter in progress (or the next one) at once.
    void interrupt();
    void clearInterrupt();

private:
    void setModemLine(int line, bool on);

    TModemStatusReader modemStatus_;
    Clock::time_point lastRead_{};
    int fd_ = -1;
    int wakeFd_ = -1;
    bool hooked_ = false;
    bool pseudoTerminal_ = false;
};
