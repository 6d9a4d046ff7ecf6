/*
 * Wraps a POSIX serial descriptor for one I/O thread. open resolves a port name to a device path,
 * opens it non-blocking, takes an flock and TIOCEXCL, and turns each failure into EModbusError
 * with a hint naming the device's group or the process holding it. hook adopts a descriptor opened
 * elsewhere, which close then leaves open. Every wait polls the port together with an eventfd, so
 * interrupt() from another thread ends it at once until clearInterrupt() drains the counter; open
 * and hook both drain it. Writes, flushes and waits are bounded by deadlines on the steady clock.
 */
#include "modbus/SerialPort.h"

#include "modbus/ModbusError.h"
#include "modbus/PortHolder.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// TIOCGPTN succeeds only on a pseudo-terminal master; a slave is recognised by its name under
// /dev/pts/. configure relies on this to ignore settings a pseudo-terminal refuses.
bool isPseudoTerminal(int fd)
{
    unsigned int number = 0;
    if (ioctl(fd, TIOCGPTN, &number) == 0)
        return true; // the master side
    char path[64];
    return ttyname_r(fd, path, sizeof path) == 0 && std::strncmp(path, "/dev/pts/", 9) == 0;
}

// Rounds down and clamps at 0, so poll never gets a negative (endless) time-out; 2.7 ms left gives
// 2.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
} // namespace

// The eventfd is non-blocking so clearInterrupt returns at once when nothing is pending; a failure
// to create it throws with its errno.
TSerialPort::TSerialPort() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    modemStatus_ = [](int fd, int& lines) { return ::ioctl(fd, TIOCMGET, &lines) == 0; };
    if (wakeFd_ < 0)
        throw EModbusError(std::strerror(errno), errno);
}

TSerialPort::~TSerialPort()
{
    close();
    ::close(wakeFd_);
}

// "COM3" gives digits "3", n = 3, "/dev/ttyS2"; "COM0" has n = 0 and falls through to "/dev/COM0",
// and "COM" alone to "/dev/COM".
std::string TSerialPort::devicePath(const std::string& portName)
{
    if (!portName.empty() && portName.front() == '/')
        return portName;
    if (portName.size() > 3 && (portName.compare(0, 3, "COM") == 0 || portName.compare(0, 3, "com") == 0)) {
        const std::string digits = portName.substr(3);
        // At most five digits keep stoi within int range: "COM99999" gives "/dev/ttyS99998".
        if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 6) {
            const int n = std::stoi(digits);
            if (n >= 1)
                return "/dev/ttyS" + std::to_string(n - 1);
        }
    }
    return "/dev/" + portName;
}

// Who may use the device, and how to become one of them.
static std::string accessHint(const std::string& path)
{
    // A device owned by group 0, or one stat cannot read, gets the generic dialout hint instead of
    // a named group.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_gid != 0) {
        if (const group* g = getgrgid(st.st_gid); g && g->gr_name) {
            const std::string name = g->gr_name;
            return " (the device belongs to the group \"" + name + "\"; join it with \"sudo adduser $USER " + name +
                   "\" and log in again)";
        }
    }
    return " (the user is not allowed to use this device; on most systems membership of the \"dialout\" group "
           "grants it: \"sudo adduser $USER dialout\", then log in again)";
}

// Who holds the port, as far as the system tells: "r47ctl (pid 1234)".
static std::string holderText(const std::string& path)
{
    const std::optional<TPortHolder> holder = TPortHolder::find(path);
    return holder ? "in use by " + holder->text() : "another program holds the port";
}

void TSerialPort::open(const std::string& portName)
{
    // Any previous descriptor is released first, so a failed open leaves the port closed.
    close();
    const std::string path = devicePath(portName);
    // O_NONBLOCK keeps open from waiting for carrier and makes every later read and write return
    // at once; O_NOCTTY keeps the line from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved before accessHint or holderText run calls that may overwrite it.
        const int error = errno;
        std::string detail = path + ": " + std::strerror(error);
        if (error == EACCES)
            detail += accessHint(path);
        else if (error == EBUSY)
            detail += " (" + holderText(path) + ")";
        throw EModbusError("Could not open serial port", error, detail);
    }
    if (!isatty(fd)) {
        ::close(fd);
        throw EModbusError("Could not open serial port", ENOTTY, path + ": not a serial device");
    }
    // TIOCEXCL keeps other users' opens out, but not root's; the lock keeps
    // out every program that takes it too (this one's window and r47ctl),
    // whoever runs it. It goes with this open file description, so the
    // kernel drops it with the last close, even of a process that was killed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // A device file system without locks (ENOLCK) leaves TIOCEXCL alone to guard the port.
        if (error != ENOLCK) {
            ::close(fd);
            // EWOULDBLOCK from LOCK_NB means another open file description holds the lock; it is
            // reported as EBUSY, the same code as a TIOCEXCL refusal.
            if (error == EWOULDBLOCK)
                throw EModbusError("Could not open serial port", EBUSY, path + ": " + holderText(path));
            throw EModbusError("Could not open serial port", error, path + ": " + std::strerror(error));
        }
    }
    // ENOTTY and EINVAL mean the device has no exclusive mode; it is used anyway, guarded only by
    // the lock.
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
        const int error = errno;
        ::close(fd);
        throw EModbusError("Could not open serial port", error,
                           path + ": " + std::strerror(error) + (error == EBUSY ? " (" + holderText(path) + ")" : ""));
    }
    // The state is set only after every check passes, and a stale interrupt is drained so the
    // first wait is not ended by it.
    fd_ = fd;
    hooked_ = false;
    pseudoTerminal_ = isPseudoTerminal(fd);
    clearInterrupt();
}

void TSerialPort::hook(int fd)
{
    close();
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        throw EModbusError("Could not open serial port", errno, std::strerror(errno));
    // readAvailable and write depend on non-blocking I/O; the flag stays on the descriptor after
    // close, which leaves it open.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fd_ = fd;
    hooked_ = true;
    // A descriptor that is not a terminal (a pipe or socket) is treated like a pseudo-terminal, so
    // configure ignores its refusals.
    pseudoTerminal_ = isatty(fd) ? isPseudoTerminal(fd) : true;
    clearInterrupt();
}

void TSerialPort::close()
{
    // Only a descriptor this object opened is released; closing it also drops the flock. A hooked
    // one is merely forgotten.
    if (fd_ >= 0 && !hooked_) {
        ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    fd_ = -1;
    hooked_ = false;
}

int TSerialPort::configure(const TSerialLineSettings& settings)
{
    const int error = applySerialLineSettings(fd_, settings);
    // On a pseudo-terminal any error becomes 0, even when nothing was applied.
    if (error != 0 && pseudoTerminal_)
        return 0;
    return error;
}

void TSerialPort::setModemLine(int line, bool on)
{
    // A pseudo-terminal has no modem lines; refusing them is harmless there.
    ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
}

void TSerialPort::setRts(bool on)
{
    // TIOCMBIS and TIOCMBIC set or clear only the bits in the mask, leaving the other modem lines
    // alone.
    setModemLine(TIOCM_RTS, on);
}

void TSerialPort::setDtr(bool on)
{
    setModemLine(TIOCM_DTR, on);
}

bool TSerialPort::waitForCharacter(std::uint32_t timeoutMs)
{
    // infinite becomes time_point::max, which waitForCharacterUntil treats as no deadline at all.
    if (timeoutMs == infinite)
        return waitForCharacterUntil(Clock::time_point::max());
    return waitForCharacterUntil(Clock::now() + std::chrono::milliseconds(timeoutMs));
}

bool TSerialPort::waitForCharacterUntil(Clock::time_point deadline)
{
    const bool noLimit = deadline == Clock::time_point::max();
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        timespec wait{};
        if (!noLimit) {
            // ppoll's nanosecond time-out ends the wait at the deadline itself: 16 ms left gives
            // tv_sec 0, tv_nsec 16000000. A passed deadline leaves it zero, a check that does not
            // wait.
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
            if (left > 0) {
                wait.tv_sec = static_cast<time_t>(left / 1000000000);
                wait.tv_nsec = static_cast<long>(left % 1000000000);
            }
        }
        const int ready = ::ppoll(fds, 2, noLimit ? nullptr : &wait, nullptr);
        if (ready < 0) {
            // On a signal the loop polls again with the time left recomputed from the deadline.
            if (errno == EINTR)
                continue;
            return false;
        }
        // An interrupt wins even over ready data; the eventfd is not read here, so it ends every
        // later wait too until clearInterrupt.
        if (fds[1].revents & POLLIN)
            return false;
        // A line that hung up (a USB adapter pulled) may still report "readable"
        // with nothing left to read; only bytes actually queued count.
        const bool hungUp = fds[0].revents & (POLLHUP | POLLERR | POLLNVAL);
        int queued = 0;
        if ((fds[0].revents & POLLIN) && (!hungUp || (::ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0)))
            return true;
        if (hungUp) {
            // The other end went away: nothing can arrive, but waiting out the
            // time-out keeps the caller's timing instead of spinning.
            pollfd wake{wakeFd_, POLLIN, 0};
            ::poll(&wake, 1, noLimit ? 100 : remainingMs(deadline) + 1);
            return false;
        }
        // ppoll returning 0 or a readiness other than POLLIN loops until the deadline passes.
        if (!noLimit && Clock::now() >= deadline)
            return false;
    }
}

void TSerialPort::waitForSilence(Clock::time_point lastActivity, std::chrono::microseconds gap,
    std::chrono::milliseconds limit)
{
    // With a 1750 us gap and a byte read at t, this returns at t + 1.75 ms unless more arrives;
    // giveUp bounds the whole wait.
    const auto giveUp = Clock::now() + limit;
    auto quietUntil = lastActivity + gap;
    while (Clock::now() < quietUntil && Clock::now() < giveUp) {
        // False means the gap passed quietly, an interrupt or a poll error; each ends the wait.
        if (!waitForCharacterUntil(std::min(quietUntil, giveUp)))
            return;
        std::uint8_t drop[256];
        while (readAvailable(drop, sizeof drop) > 0) {
        }
        // After draining, the gap runs again from now, not from lastActivity.
        quietUntil = Clock::now() + gap;
    }
}

void TSerialPort::setModemStatusReader(TModemStatusReader reader)
{
    modemStatus_ = std::move(reader);
}

bool TSerialPort::waitForDsr(std::uint32_t timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int lines = 0;
        // A reader that fails (no modem lines) counts as DSR raised.
        if (!modemStatus_(fd_, lines))
            return true;
        if (lines & TIOCM_DSR)
            return true;
        if (Clock::now() >= deadline)
            return false;
        // The line state has no wait with a time-out: look again each millisecond,
        // or end at once when the port is being closed.
        pollfd wake{wakeFd_, POLLIN, 0};
        // The one-millisecond poll on the eventfd is both the sleep and the interrupt check; the
        // counter is left as it is.
        if (::poll(&wake, 1, 1) > 0)
            return false;
    }
}

std::size_t TSerialPort::readAvailable(std::uint8_t* buffer, std::size_t room)
{
    // Zero stands for no room, a closed port, nothing queued (EAGAIN), end of file or an error
    // alike.
    if (room == 0 || fd_ < 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, room);
        if (got > 0) {
            // lastRead_ moves only when bytes actually arrive; waitForSilence callers measure the
            // gap from it.
            lastRead_ = Clock::now();
            return static_cast<std::size_t>(got);
        }
        if (got < 0 && errno == EINTR)
            continue;
        return 0;
    }
}

bool TSerialPort::write(const std::uint8_t* bytes, std::size_t length, std::uint32_t timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t put = ::write(fd_, bytes + done, length - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN)
            break;
        // The driver's queue is full: wait for room, at most until the deadline.
        pollfd out{fd_, POLLOUT, 0};
        const int wait = remainingMs(deadline);
        if (wait == 0 || ::poll(&out, 1, wait) <= 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
    }
    if (done < length)
        tcflush(fd_, TCOFLUSH);
    return done == length;
}

bool TSerialPort::flush(std::uint32_t timeoutMs, bool untilLineIdle)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int queued = 0;
    // TIOCOUTQ has no blocking form with a time-out, so the queue is sampled every millisecond.
    while (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 && remainingMs(deadline) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The driver queue is empty now, so this only waits for the last
    // characters in the transmitter before the caller drops RTS.
    if (untilLineIdle && queued == 0)
        tcdrain(fd_);
    return queued == 0;
}

void TSerialPort::purge(bool receive, bool transmit)
{
    // With neither flag set nothing is flushed.
    if (receive && transmit)
        tcflush(fd_, TCIOFLUSH);
    else if (receive)
        tcflush(fd_, TCIFLUSH);
    else if (transmit)
        tcflush(fd_, TCOFLUSH);
}

void TSerialPort::interrupt()
{
    // The counter adds up, so several interrupts are all cleared by a single read in
    // clearInterrupt; a failed write is ignored.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wakeFd_, &one, sizeof one);
}

void TSerialPort::clearInterrupt()
{
    std::uint64_t count = 0;
    // A non-semaphore eventfd read returns the whole count and resets it to 0; with nothing
    // pending it fails with EAGAIN and changes nothing.
    [[maybe_unused]] const auto ignored = ::read(wakeFd_, &count, sizeof count);
}
