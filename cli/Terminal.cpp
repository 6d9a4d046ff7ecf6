/*
 * Puts the terminal into keystroke-by-keystroke, no-echo mode on the alternate screen and turns
 * keys and signals into Qt signals on the event loop. A signal handler only writes the signal
 * number as one byte into a pipe, and a QSocketNotifier on the pipe's read end calls
 * signalArrived, which emits resized for SIGWINCH and interrupted for the others. restore puts the
 * mode, screen and handlers back at most once, and the destructor calls it.
 */
#include "cli/Terminal.h"

#include "cli/CtlError.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Created on the first construction and kept open, so a later TTerminal reuses it; being
// non-blocking, a full pipe never stalls a handler and an empty one never stalls a drain.
int signalPipe[2] = {-1, -1};
termios saved{};

void onSignal(int number)
{
    // Only async-signal-safe work: the number fits in one byte and the loop does the rest.
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Alternate screen, cursor hidden; and the reverse.
constexpr char enterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr char leaveScreen[] = "\x1b[?25h\x1b[?1049l";
} // namespace

TTerminal::TTerminal()
{
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        throw TCtlError(TExitCode::usage, "watch needs a terminal on standard input and output");
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw TCtlError(TExitCode::internal, "cannot set up the signal pipe");
    ::tcgetattr(STDIN_FILENO, &saved);
    termios t = saved;
    // Keys one by one without echo; ISIG stays, so Ctrl+C raises SIGINT, which we catch.
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With VMIN 1 and VTIME 0, each read returns as soon as one byte is there.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
    raw = true;
    struct sigaction action{};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    // A parent may have started us with these blocked; they must reach the handler.
    sigset_t wanted;
    ::sigemptyset(&wanted);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) {
        ::sigaction(s, &action, nullptr);
        ::sigaddset(&wanted, s);
    }
    ::sigprocmask(SIG_UNBLOCK, &wanted, nullptr);
    write(enterScreen);

    input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(input.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A read of zero bytes or an error means the input is gone, reported as SIGHUP.
        if (n > 0)
            emit keys(QByteArray(buffer, static_cast<int>(n)));
        else
            emit interrupted(SIGHUP); // the terminal went away
    });
    signalsIn = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(signalsIn.get(), &QSocketNotifier::activated, this, [this] { signalArrived(); });
}

TTerminal::~TTerminal()
{
    restore();
}

void TTerminal::restore()
{
    // raw makes a direct call and the destructor's call safe to combine.
    if (!raw)
        return;
    raw = false;
    // The notifiers go first, so no key or signal event arrives while the terminal is put back.
    input.reset();
    signalsIn.reset();
    write(leaveScreen);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH})
        ::sigaction(s, &action, nullptr);
}

void TTerminal::signalArrived()
{
    char numbers[16];
    // At most 16 signal numbers per wake-up; any left in the pipe wake the notifier again.
    const ssize_t n = ::read(signalPipe[0], numbers, sizeof numbers);
    for (ssize_t i = 0; i < n; ++i) {
        if (numbers[i] == SIGWINCH)
            emit resized();
        else
            emit interrupted(numbers[i]);
    }
}

void TTerminal::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Loops over partial writes; a failed or zero-byte write drops the rest silently.
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

int TTerminal::rows() const
{
    winsize w{};
    // Falls back to 24 rows, and columns to 80, when the size cannot be read or is zero.
    return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_row > 0 ? w.ws_row : 24;
}

int TTerminal::columns() const
{
    winsize w{};
    return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 ? w.ws_col : 80;
}
