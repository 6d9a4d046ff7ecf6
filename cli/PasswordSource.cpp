#include "cli/PasswordSource.h"

#include "cli/CtlError.h"
#include "cli/TerminalPrompt.h"
#include "files/InputFile.h"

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
    if (const std::optional<QString> text = TTerminalPrompt::ask(prompt, false))
        return *text;
    throw TCtlError(TExitCode::password, "the controller asks for a password and there is no terminal to ask on: "
                                         "give --password-file FILE");
}

