#pragma once
// Pseudo-terminal pairs and a scripted peer on their far end, for driving the
// serial master over a real line discipline.
#include "modbus/ModbusConnection.h"
#include "modbus/ModbusError.h"
#include "modbus/ModbusFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

// address + PDU + CRC (low byte first).
inline TBytes rtuFrame(TBytes bytes)
{
    const std::uint16_t crc = ModbusFrame::crc16(bytes.data(), bytes.size());
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

inline std::string asText(const TBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Both ends of a fresh pseudo-terminal, raw. The master side is what a
// connection hooks; the slave side is a device path a connection can open.
class TPtyPair {
public:
    TPtyPair()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slavePath = name;
        slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
    }
    ~TPtyPair()
    {
        closeSlave();
        if (master >= 0)
            ::close(master);
    }
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;

    void closeSlave()
    {
        if (slave >= 0)
            ::close(slave);
        slave = -1;
    }

    int master = -1;
    int slave = -1;
    std::string slavePath;
};

// Reads everything available on fd until `silenceMs` pass without a byte;
// gives up after `firstMs` without any. Empty when nothing came.
inline TBytes readFrame(int fd, int firstMs, int silenceMs, int stopFd = -1)
{
    TBytes frame;
    int wait = firstMs;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, stopFd >= 0 ? 2 : 1, wait);
        if (ready <= 0 || (stopFd >= 0 && (fds[1].revents & POLLIN)) || !(fds[0].revents & POLLIN))
            return frame;
        std::uint8_t chunk[512];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0)
            return frame;
        frame.insert(frame.end(), chunk, chunk + got);
        wait = silenceMs;
    }
}

inline void writeAll(int fd, const TBytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            return;
        done += static_cast<std::size_t>(put);
    }
}

// A peer on the slave end that answers each request (framed by a 5 ms
// silence) with the frames its script returns, written 40 ms apart so that
// each is a frame of its own on the line.
class TScriptedPeer {
public:
    using TScript = std::function<std::vector<TBytes>(const TBytes& request)>;

    TScriptedPeer(int fd, TScript script) : fd_(fd), stop_(eventfd(0, EFD_CLOEXEC)), script_(std::move(script))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~TScriptedPeer()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto ignored = ::write(stop_, &one, sizeof one);
        thread_.join();
        ::close(stop_);
    }
    std::vector<TBytes> requests() const
    {
        std::lock_guard lock(lock_);
        return requests_;
    }
    int requestCount() const
    {
        std::lock_guard lock(lock_);
        return static_cast<int>(requests_.size());
    }

private:
    void run()
    {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) || !(fds[0].revents & POLLIN))
                return;
            const TBytes heard = readFrame(fd_, 0, 5, stop_);
            for (const TBytes& request : splitFrames(heard))
                answer(request);
        }
    }

    // Frames sent back to back can reach a peer thread the machine kept
    // waiting as one read: they are split where a prefix ends in its own
    // valid CRC. Bytes with no valid frame stay one request.
    static std::vector<TBytes> splitFrames(const TBytes& heard)
    {
        std::vector<TBytes> frames;
        std::size_t start = 0;
        while (start < heard.size()) {
            std::size_t end = heard.size();
            for (std::size_t n = start + 4; n < heard.size(); ++n) {
                const std::uint16_t crc = ModbusFrame::crc16(heard.data() + start, n - start - 2);
                if (heard[n - 2] == (crc & 0xFF) && heard[n - 1] == (crc >> 8)) {
                    end = n;
                    break;
                }
            }
            frames.emplace_back(heard.begin() + static_cast<std::ptrdiff_t>(start),
                                heard.begin() + static_cast<std::ptrdiff_t>(end));
            start = end;
        }
        return frames;
    }

    void answer(const TBytes& request)
    {
        {
            std::lock_guard lock(lock_);
            requests_.push_back(request);
        }
        bool first = true;
        for (const TBytes& reply : script_(request)) {
            if (!first)
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            first = false;
            writeAll(fd_, reply);
        }
    }

    int fd_;
    int stop_;
    TScript script_;
    mutable std::mutex lock_;
    std::vector<TBytes> requests_;
    std::thread thread_;
};

// Runs the event loop until `done` holds or `timeoutMs` pass.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// Lets queued hand-backs arrive, for checks that something did NOT happen.
inline void settle(int ms = 100)
{
    QTest::qWait(ms);
}

// The message of the EModbusError that `action` throws, or "(no error)".
inline std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EModbusError& e) {
        return e.what();
    }
    return "(no error)";
}

// Makes the connection take `fd` (one end of a pseudo-terminal) as its port.
inline void hookTo(TModbusConnection& connection, const int& fd)
{
    connection.SetHookExistingPort(true);
    connection.OnGetHookedPortHandle = [&fd](TModbusConnection*, std::uint32_t& handle) {
        handle = static_cast<std::uint32_t>(fd);
    };
}
