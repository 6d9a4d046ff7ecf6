#pragma once
// Where r47ctl takes a password from: the password file (first line the
// communication password, second the parameter password), else the
// environment (R47_COMM_PASSWORD, R47_PARAM_PASSWORD: a service's unit file
// or credential store sets them, and no file lies about), else the terminal,
// asked without echo. Never the command line, where other users can read a
// process's arguments.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TPasswordSource {
public:
    enum class TKind { communication, parameters };

    // A pipe is a fair password file: /dev/stdin fed by a script, or <(...)
    // from a password manager that may first ask for its own passphrase. It
    // gets this long from its open to bring its lines; a pipe nobody writes
    // into then fails the command instead of holding a cron job forever.
    static constexpr int pipeWaitMs = 60000;
    // Two short lines; a file larger than this is not a password file.
    static constexpr qint64 maxFileBytes = 4096;

    explicit TPasswordSource(QString passwordFile, int pipeWaitMs = TPasswordSource::pipeWaitMs)
        : file(std::move(passwordFile)), waitMs(pipeWaitMs)
    {
    }

    static constexpr const char* communicationVariable = "R47_COMM_PASSWORD";
    static constexpr const char* parameterVariable = "R47_PARAM_PASSWORD";

    // The text, or throws TCtlError (file unreadable, or no terminal to ask
    // on). The file is read once, whichever password is asked first: a pipe
    // gives its lines only once.
    QString password(TKind kind);

    // Told when the password file is open to other users than its owner.
    std::function<void(const QString&)> onWarning;

private:
    QStringList fileLines();
    void checkPermissions();

    QString file;
    int waitMs;
    std::optional<QStringList> lines;
};
