#include "cli/TerminalPrompt.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// What the signal handler needs to give the terminal back: plain data, as a
// handler may only make async-signal-safe calls.
volatile sig_atomic_t quietFd = -1;
termios quietSaved{};

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void restoreAndEnd(int number)
{
    if (quietFd >= 0) {
        ::tcsetattr(quietFd, TCSANOW, &quietSaved);
        // The shell's prompt then starts on a line of its own.
        [[maybe_unused]] const ssize_t n = ::write(quietFd, "\n", 1);
    }
    ::signal(number, SIG_DFL);
    ::raise(number); // delivered when this handler returns
}

// The terminal to ask on, and whether it was opened here (and is to be closed).
struct TTerminalFd {
    int fd = -1;
    bool owned = false;
};

TTerminalFd openTerminal()
{
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && ::isatty(tty))
        return {tty, true};
    if (tty >= 0)
        ::close(tty);
    // No controlling terminal (started by setsid, say), but a terminal on standard error.
    if (::isatty(STDERR_FILENO))
        return {STDERR_FILENO, false};
    return {};
}

// Echo off for the time of one answer; on and the handlers gone again however it ends.
class TQuietTerminal {
public:
    explicit TQuietTerminal(int fd)
    {
        if (::tcgetattr(fd, &quietSaved) != 0)
            return;
        struct sigaction action{};
        action.sa_handler = restoreAndEnd;
        ::sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
            ::sigaction(endingSignals[i], nullptr, &previous[i]);
            // A signal the program was started to ignore (nohup) stays ignored.
            if (previous[i].sa_handler != SIG_IGN)
                ::sigaction(endingSignals[i], &action, nullptr);
        }
        quietFd = fd;
        termios quiet = quietSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ~TQuietTerminal()
    {
        if (quietFd < 0)
            return;
        ::tcsetattr(quietFd, TCSAFLUSH, &quietSaved);
        quietFd = -1;
        for (std::size_t i = 0; i < std::size(endingSignals); ++i)
            ::sigaction(endingSignals[i], &previous[i], nullptr);
    }
    TQuietTerminal(const TQuietTerminal&) = delete;
    TQuietTerminal& operator=(const TQuietTerminal&) = delete;

private:
    struct sigaction previous[std::size(endingSignals)]{};
};
} // namespace

bool TTerminalPrompt::available()
{
    const TTerminalFd t = openTerminal();
    if (t.owned)
        ::close(t.fd);
    return t.fd >= 0;
}

std::optional<QString> TTerminalPrompt::ask(const QString& question, bool echo)
{
    const TTerminalFd t = openTerminal();
    if (t.fd < 0)
        return std::nullopt;
    std::string line;
    {
        std::optional<TQuietTerminal> quiet;
        if (!echo)
            quiet.emplace(t.fd);
        const QByteArray q = question.toUtf8();
        [[maybe_unused]] const ssize_t w = ::write(t.fd, q.constData(), static_cast<std::size_t>(q.size()));
        // The end of input (Ctrl+D) ends the answer as a newline would.
        for (char c = 0;;) {
            const ssize_t n = ::read(t.fd, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                break;
            line.push_back(c);
        }
    }
    if (t.owned)
        ::close(t.fd);
    return QString::fromUtf8(line);
}
