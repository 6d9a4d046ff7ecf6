#pragma once
// r47ctl on the slave side of a fresh pseudo-terminal, its controlling
// terminal; the test reads and types on the master side, and may look at the
// terminal's settings through the slave it keeps open.
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

class TPtyProcess {
public:
    TPtyProcess()
    {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        ok = ::openpty(&master, &slave, nullptr, nullptr, &size) == 0;
        if (ok)
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~TPtyProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
        ::close(master);
        ::close(slave);
    }
    TPtyProcess(const TPtyProcess&) = delete;
    TPtyProcess& operator=(const TPtyProcess&) = delete;

    // Standard input, output and error on the terminal, unless standard
    // output is given a file of its own (a redirection such as "> log").
    void start(const QStringList& args, const QString& outputFile = {})
    {
        const int fd = slave;
        const bool ownOutput = !outputFile.isEmpty();
        process.setChildProcessModifier([fd, ownOutput] {
            ::setsid();
            ::ioctl(fd, TIOCSCTTY, 0);
            ::dup2(fd, 0);
            if (!ownOutput)
                ::dup2(fd, 1);
            ::dup2(fd, 2);
        });
        if (ownOutput)
            process.setStandardOutputFile(outputFile);
        else
            process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(R47CTL_PATH), args);
    }

    // Reads what the program wrote until 'text' shows, keeping the test's event loop turning.
    bool waitFor(const QByteArray& text, int ms = 5000)
    {
        return QTest::qWaitFor([&] {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(master, buffer, sizeof buffer)) > 0)
                screen.append(buffer, static_cast<int>(n));
            return screen.contains(text);
        }, ms);
    }
    void type(const QByteArray& keys)
    {
        [[maybe_unused]] const ssize_t n = ::write(master, keys.constData(), static_cast<size_t>(keys.size()));
    }
    bool finished(int ms = 5000)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
    }
    bool echoing() const
    {
        termios t{};
        return ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO) != 0;
    }

    bool ok = false;
    int master = -1;
    int slave = -1;
    QProcess process;
    QByteArray screen;
};
