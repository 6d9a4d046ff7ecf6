#pragma once
// Where r47ctl takes a password from: the password file (first line the
// communication password, second the parameter password), or else the
// terminal, asked without echo. Never the command line, where other users
// can read a process's arguments.
#include <QString>

#include <optional>

class TPasswordSource {
public:
    enum class TKind { communication, parameters };

    explicit TPasswordSource(QString passwordFile) : file(std::move(passwordFile)) {}

    // The text, or throws TCtlError (file unreadable, or no terminal to ask on).
    QString password(TKind kind) const;

    // Reads one line from the terminal with its echo off and restores it after.
    static std::optional<QString> askOnTerminal(const QString& prompt);

private:
    QString file;
};
