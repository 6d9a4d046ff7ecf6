#pragma once
#include "modbus/FrameSource.h"
#include "modbus/SerialLineSettings.h"

#include <cstddef>
#include <cstdint>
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

    bool waitForCharacter(std::uint32_t timeoutMs) override;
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

    int fd_ = -1;
    int wakeFd_ = -1;
    bool hooked_ = false;
    bool pseudoTerminal_ = false;
};
