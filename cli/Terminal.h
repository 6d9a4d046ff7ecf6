#pragma once
// The terminal "r47ctl watch" draws on: raw keys without echo, the alternate
// screen, and the way back. The terminal is restored however the program
// ends: normally, on Ctrl+C or a termination signal (turned into an event the
// loop sees, through a pipe), or on a lost link (the destructor).
#include <QObject>

#include <memory>

class QSocketNotifier;

class TTerminal : public QObject {
    Q_OBJECT
public:
    // Takes the terminal on standard input and output; throws TCtlError when there is none.
    TTerminal();
    ~TTerminal() override;

    void write(const QByteArray& bytes);
    int rows() const;
    int columns() const;
    void restore();

signals:
    void keys(const QByteArray& bytes);
    void resized();
    // Ctrl+C (SIGINT), SIGTERM or SIGHUP, by its number; a terminal that went away counts as SIGHUP.
    void interrupted(int signalNumber);

private:
    void signalArrived();

    bool raw = false;
    std::unique_ptr<QSocketNotifier> input;
    std::unique_ptr<QSocketNotifier> signalsIn;
};
