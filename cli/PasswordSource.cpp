/*
 * Finds the communication or parameter password from, in this order, a password file, an
 * environment variable or a terminal prompt. When none of them answers, it throws TCtlError. The
 * file's first line is the communication password and its second the parameter one. The file is
 * read once and its lines cached, with a permissions warning before that first read.
 */
#include "cli/PasswordSource.h"

#include "cli/CtlError.h"
#include "cli/TerminalPrompt.h"
#include "files/InputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

QStringList TPasswordSource::fileLines()
{
    // Once cached, later calls neither read the file again nor warn again. A failed read throws
    // before anything is cached, so the next call tries again.
    if (lines)
        return *lines;
    checkPermissions();
    TInputFile input(file);
    input.setPipeWaitMs(waitMs);
    std::optional<QByteArray> bytes;
    if (input.open(TInputFile::TAccept::regularOrPipe))
        bytes = input.readAll(maxFileBytes);
    if (!bytes)
        throw TCtlError(TExitCode::fileError, QStringLiteral("cannot read the password file %1: %2")
                                                  .arg(QDir::cleanPath(QFileInfo(file).absoluteFilePath()),
                                                       input.failure().englishReason())
                                                  .toStdString());
    lines = QString::fromUtf8(*bytes).split(u'\n');
    return *lines;
}

void TPasswordSource::checkPermissions()
{
    // As ssh does for a key: say so, since the passwords are only as private as the file.
    struct stat st{};
    // No warning without onWarning, when stat fails, for a file that is not regular such as a
    // pipe, or when neither group nor others have any bit; mode 0644 warns with "0644".
    if (!onWarning || ::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_mode & 077) == 0)
        return;
    onWarning(QStringLiteral("the password file %1 can be read or changed by other users (mode 0%2): chmod 600 %1")
                  .arg(file)
                  .arg(st.st_mode & 0777, 0, 8));
}

QString TPasswordSource::password(TKind kind)
{
    const int line = kind == TKind::communication ? 0 : 1;
    if (!file.isEmpty()) {
        // value() gives an empty string for a missing line, so a one-line file yields an empty
        // parameter password. A trailing '\r' from CRLF line ends is dropped.
        QString text = fileLines().value(line);
        if (text.endsWith(u'\r'))
            text.chop(1);
        return text;
    }
    // Reached only when no file is named; a named file is never followed by the environment or the
    // prompt, even for an empty line.
    const char* variable = kind == TKind::communication ? communicationVariable : parameterVariable;
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    const QString prompt = kind == TKind::communication ? QStringLiteral("Communication password: ")
                                                        : QStringLiteral("Parameter password: ");
    if (const std::optional<QString> text = TTerminalPrompt::ask(prompt, false))
        return *text;
    throw TCtlError(TExitCode::password, std::string("the controller asks for the ") +
                                             (kind == TKind::communication ? "communication" : "parameter") +
                                             " password and there is no terminal to ask on: give --password-file "
                                             "FILE or set " + variable);
}

