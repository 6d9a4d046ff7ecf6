#pragma once
// A question put to the person at the terminal: a password without echo, or
// the y/N before a write. It goes to the terminal itself (/dev/tty, or
// standard error when that is one), never to standard output, which a script
// may have sent to a file. The terminal's settings come back on every way
// out: the answer, the end of input, and Ctrl+C, SIGTERM or SIGHUP, after
// which the signal still ends the program as it would have.
#include <QString>

#include <optional>

class TTerminalPrompt {
public:
    // Whether there is a terminal to ask on.
    static bool available();

    // Writes the question and reads one line of answer (cut short by the end
    // of input, Ctrl+D); nothing when there is no terminal.
    static std::optional<QString> ask(const QString& question, bool echo);
};
