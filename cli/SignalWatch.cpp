/*
 * Routes SIGINT, SIGTERM and SIGHUP to the arrived() signal through a nonblocking pipe kept for
 * the whole program. The handler writes the signal number as one byte, and a QSocketNotifier on
 * the read end emits arrived() once for each byte read. The handlers in force before are saved in
 * previous, and the destructor puts them back after removing the notifier.
 */
#include "cli/SignalWatch.h"

#include "cli/CtlError.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {
// A handler may only touch what lives for the whole program.
int watchPipe[2] = {-1, -1};

void onWatchedSignal(int number)
{
    const char byte = static_cast<char>(number);
    // write() is among the few calls a handler may make. On the nonblocking pipe, a full buffer
    // drops the byte instead of blocking.
    [[maybe_unused]] const ssize_t n = ::write(watchPipe[1], &byte, 1);
}
} // namespace

TSignalWatch::TSignalWatch()
{
    if (watchPipe[0] < 0 && ::pipe2(watchPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw TCtlError(TExitCode::internal, "cannot set up the signal pipe");
    struct sigaction action{};
    action.sa_handler = onWatchedSignal;
    ::sigemptyset(&action.sa_mask);
    // A parent may have started us with these blocked; they must reach the handler.
    sigset_t wanted;
    ::sigemptyset(&wanted);
    for (std::size_t i = 0; i < std::size(watched); ++i) {
        ::sigaction(watched[i], &action, &previous[i]);
        ::sigaddset(&wanted, watched[i]);
    }
    ::sigprocmask(SIG_UNBLOCK, &wanted, nullptr);
    notifier = std::make_unique<QSocketNotifier>(watchPipe[0], QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] {
        char numbers[16];
        // Each activation does one read of at most 16 bytes. A read that fails returns -1, and
        // then nothing is emitted.
        const ssize_t n = ::read(watchPipe[0], numbers, sizeof numbers);
        for (ssize_t i = 0; i < n; ++i)
            emit arrived(numbers[i]);
    });
}

TSignalWatch::~TSignalWatch()
{
    // The notifier is dropped before the old handlers return, so no more bytes are read or emitted
    // once the watch goes.
    notifier.reset();
    for (std::size_t i = 0; i < std::size(watched); ++i)
        ::sigaction(watched[i], &previous[i], nullptr);
}
