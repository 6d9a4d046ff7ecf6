#include "cli/PasswordSource.h"

#include "cli/CtlError.h"
#include "files/InputFile.h"

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

QStringList TPasswordSource::fileLines()
{
    if (lines)
        return *lines;
    TInputFile input(file);
    input.setPipeWaitMs(waitMs);
    std::optional<QByteArray> bytes;
    if (input.open(TInputFile::TAccept::regularOrPipe))
        bytes = input.readAll(maxFileBytes);
    if (!bytes)
        throw TCtlError(TExitCode::fileError, QStringLiteral("cannot read the password file %1: %2")
                                                  .arg(file, input.failure().englishReason())
                                                  .toStdString());
    lines = QString::fromUtf8(*bytes).split(u'\n');
    return *lines;
}

QString TPasswordSource::password(TKind kind)
{
    const int line = kind == TKind::communication ? 0 : 1;
    if (!file.isEmpty()) {
        QString text = fileLines().value(line);
        if (text.endsWith(u'\r'))
            text.chop(1);
        return text;
    }
    const QString prompt = kind == TKind::communication ? QStringLiteral("Communication password: ")
                                                        : QStringLiteral("Parameter password: ");
    if (const std::optional<QString> text = askOnTerminal(prompt))
        return *text;
    throw TCtlError(TExitCode::password, "the controller asks for a password and there is no terminal to ask on: "
                                         "give --password-file FILE");
}

std::optional<QString> TPasswordSource::askOnTerminal(const QString& prompt)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    termios saved{};
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    const QByteArray p = prompt.toUtf8();
    [[maybe_unused]] const ssize_t w = ::write(fd, p.constData(), static_cast<size_t>(p.size()));
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    if (isTerminal)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    if (!isTerminal)
        return std::nullopt;
    return QString::fromUtf8(line);
}
