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

// The silent interval's 16 ms floor is a full 16 ms: a wait never ends early
// because the time left was rounded down to whole milliseconds.
TEST(SerialPort, WaitForCharacterLastsItsWholeTime)
{
    TPtyPair pty;
    TSerialPort port;
    port.hook(pty.master);
    for (std::uint32_t ms : {1u, 2u, 16u, 16u, 16u}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(port.waitForCharacter(ms));
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(waited).count(), ms * 1000) << ms;
    }
}

// Bytes that keep coming after a reply start the silence before the next
// request again; they are dropped, not left for the next receive.
TEST(SerialPort, WaitForSilenceRestartsOnEveryCharacter)
{
    TPtyPair pty;
    TSerialPort port;
    port.hook(pty.master);
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastByte{};
    std::thread line([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            lastByte = Clock::now();
            writeAll(pty.slave, {0x55});
        }
    });
    const auto start = Clock::now();
    port.waitForSilence(start, std::chrono::milliseconds(30), std::chrono::milliseconds(1000));
    const auto end = Clock::now();
    line.join();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(end - lastByte).count(), 30000);
    std::uint8_t byte = 0;
    EXPECT_EQ(port.readAvailable(&byte, 1), 0u);
}
