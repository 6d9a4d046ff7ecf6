#include "ModbusTestSupport.h"

#include "modbus/ModbusFrame.h"
#include "modbus/SerialLineSettings.h"
#include "modbus/SerialPort.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>

namespace {
// Counts the waits a receive makes, so a receive that spins shows up as a number.
struct CountingSource : TFrameSource {
    explicit CountingSource(TSerialPort& port) : port(port) {}
    bool waitForCharacter(std::uint32_t timeoutMs) override
    {
        return ++waits < 10000 && port.waitForCharacter(timeoutMs);
    }
    std::size_t readAvailable(std::uint8_t* buffer, std::size_t room) override
    {
        return port.readAvailable(buffer, room);
    }
    TSerialPort& port;
    int waits = 0;
};
} // namespace

// A USB adapter pulled while a reply arrives: the line hangs up with part of a
// frame read. The receive ends with what it has instead of spinning, and later
// waits report nothing to read.
TEST(SerialPort, HangUpInTheMiddleOfAFrameEndsTheReceive)
{
    TPtyPair pty;
    TSerialPort port;
    port.open(pty.slavePath);
    port.configure(TSerialLineSettings{});
    // The first bytes of a reply, then the hang-up while the receive waits for the rest.
    std::thread line([&] {
        writeAll(pty.master, {1, 3, 2});
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const int other = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (other >= 0) {
            ::ioctl(other, TIOCVHANGUP);
            ::close(other);
        }
    });
    CountingSource source(port);
    std::uint8_t wire[256];
    const std::size_t length = ModbusFrame::receiveRtu(source, wire, sizeof wire, 2000, 300);
    line.join();
    EXPECT_EQ(length, 3u);
    EXPECT_LT(source.waits, 10);
    EXPECT_FALSE(port.waitForCharacter(20));
}
