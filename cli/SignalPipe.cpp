/*
 * Turns caught signals into the caught() Qt signal. The handler sends the signal number as one
 * byte over a nonblocking socket pair, and readAll(), run by a QSocketNotifier on the pair's read
 * end, emits one caught() for each byte it drains. The pair is made once and kept for the process;
 * the destructor resets the caught signals to their default handling.
 */
#include "cli/SignalPipe.h"

#include "cli/CtlError.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int pair[2] = {-1, -1};

void onSignal(int number)
{
    // Saves and restores errno so the interrupted code sees its own value. MSG_DONTWAIT makes a
    // full socket drop the byte rather than block inside the handler.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::send(pair[1], &byte, 1, MSG_DONTWAIT);
    errno = saved;
}
} // namespace

TSignalPipe::TSignalPipe(std::vector<int> signalNumbers, QObject* parent)
    : QObject(parent), numbers(std::move(signalNumbers))
{
    // The pair is created only once; a later object reuses it.
    if (pair[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        throw TCtlError(TExitCode::internal, "cannot set up the signal socket pair");
    notifier = std::make_unique<QSocketNotifier>(pair[0], QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &TSignalPipe::readAll);
    struct sigaction action{};
    action.sa_handler = onSignal;
    // System calls interrupted by one of these signals are restarted instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    sigset_t wanted;
    ::sigemptyset(&wanted);
    for (const int s : numbers) {
        ::sigaction(s, &action, nullptr);
        ::sigaddset(&wanted, s);
    }
    ::sigprocmask(SIG_UNBLOCK, &wanted, nullptr);
}

TSignalPipe::~TSignalPipe()
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    for (const int s : numbers)
        ::sigaction(s, &action, nullptr);
}

void TSignalPipe::readAll()
{
    unsigned char buffer[32];
    ssize_t n;
    // Keeps reading until recv() returns 0 or -1, so every signal caught since the last wake is
    // emitted.
    while ((n = ::recv(pair[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit caught(buffer[i]);
}
