// termios2 for any bit rate; the kernel's header clashes with <termios.h>.
#include "tools/pacedline/PacedRelay.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

bool makeRaw(int fd, std::uint32_t baud)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = static_cast<tcflag_t>(CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT));
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

// One direction of the line: bytes in the order they arrived, each with the
// moment its last bit leaves the wire.
struct Direction {
    int from;
    int to;
    std::deque<std::pair<std::uint8_t, Clock::time_point>> pending;
    Clock::time_point wireFree{};
};
} // namespace

TPacedRelay::~TPacedRelay()
{
    stop();
}

bool TPacedRelay::start(const std::string& device, std::uint32_t baud, int bitsPerCharacter)
{
    stop();
    if (baud == 0 || bitsPerCharacter <= 0) {
        error_ = "a bit rate and a character size are needed";
        return false;
    }
    characterTime_ = std::chrono::nanoseconds(1000000000ll * bitsPerCharacter / baud);
    far_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    near_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (far_ < 0 || near_ < 0 || stop_ < 0 || grantpt(near_) != 0 || unlockpt(near_) != 0
        || ptsname_r(near_, name, sizeof name) != 0) {
        error_ = std::strerror(errno);
        stop();
        return false;
    }
    nearHold_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (nearHold_ < 0 || !makeRaw(far_, baud) || !makeRaw(nearHold_, baud)) {
        error_ = std::strerror(errno);
        stop();
        return false;
    }
    path_ = name;
    thread_ = std::thread([this] { run(); });
    return true;
}

void TPacedRelay::stop()
{
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto ignored = ::write(stop_, &one, sizeof one);
        thread_.join();
    }
    for (int* fd : {&far_, &near_, &nearHold_, &stop_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void TPacedRelay::run()
{
    // A relay that stalls in the middle of a frame opens a gap the far end
    // takes for the frame's end; a real-time priority keeps a busy machine
    // from doing that. Without the privilege it runs as it is.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    Direction directions[2] = {{near_, far_, {}, {}}, {far_, near_, {}, {}}};
    for (;;) {
        // Sleep until a byte arrives or the next pending one is due.
        Clock::time_point due = Clock::time_point::max();
        for (const Direction& d : directions)
            if (!d.pending.empty())
                due = std::min(due, d.pending.front().second);
        timespec wait{};
        if (due != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - Clock::now()).count();
            if (left > 0) {
                wait.tv_sec = static_cast<time_t>(left / 1000000000);
                wait.tv_nsec = static_cast<long>(left % 1000000000);
            }
        }
        pollfd fds[3] = {{near_, POLLIN, 0}, {far_, POLLIN, 0}, {stop_, POLLIN, 0}};
        const int ready = ::ppoll(fds, 3, due == Clock::time_point::max() ? nullptr : &wait, nullptr);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[2].revents & POLLIN)
            return;
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < 2; ++i) {
            Direction& d = directions[i];
            if (fds[i].revents & POLLIN) {
                std::uint8_t chunk[512];
                const ssize_t got = ::read(d.from, chunk, sizeof chunk);
                for (ssize_t k = 0; k < got; ++k) {
                    // The sender puts a byte on the wire when it has it, or
                    // when the one before it has gone; it is whole one
                    // character time later.
                    d.wireFree = std::max(d.wireFree, now) + characterTime_;
                    d.pending.emplace_back(chunk[k], d.wireFree);
                }
            } else if (fds[i].revents & (POLLHUP | POLLERR)) {
                // The near side hangs up while no one has it open; wait a little
                // instead of spinning on the hang-up.
                pollfd s{stop_, POLLIN, 0};
                if (::poll(&s, 1, 1) > 0)
                    return;
            }
            std::uint8_t out[512];
            std::size_t count = 0;
            while (!d.pending.empty() && d.pending.front().second <= Clock::now() && count < sizeof out) {
                out[count++] = d.pending.front().first;
                d.pending.pop_front();
            }
            std::size_t done = 0;
            while (done < count) {
                const ssize_t put = ::write(d.to, out + done, count - done);
                if (put <= 0)
                    break; // a full queue on the far side: the line drops the rest
                done += static_cast<std::size_t>(put);
            }
        }
    }
}
