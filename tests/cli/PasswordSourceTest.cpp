// The password file: read once for both passwords, a pipe taken but never
// waited on without end, and anything else that is no file refused.
#include "cli/CtlError.h"
#include "cli/PasswordSource.h"
#include "common/UnwrittenFifo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {
// The error r47ctl would end with, or its absence.
std::optional<TCtlError> failureOf(TPasswordSource& source)
{
    try {
        source.password(TPasswordSource::TKind::communication);
    } catch (const TCtlError& e) {
        return e;
    }
    return std::nullopt;
}
} // namespace

// A pipe whose writer is done (echo ... | r47ctl --password-file /dev/stdin):
// both lines, though the pipe gives its bytes only once.
TEST(PasswordSource, APipeGivesBothPasswords)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "segredo\r\ntotal\n", 15), 15);
    ::close(ends[1]);
    TPasswordSource source(QStringLiteral("/proc/self/fd/%1").arg(ends[0]));
    EXPECT_EQ(source.password(TPasswordSource::TKind::communication), "segredo");
    EXPECT_EQ(source.password(TPasswordSource::TKind::parameters), "total");
    ::close(ends[0]);
}

TEST(PasswordSource, WhatCannotBeAPasswordFileFailsWithTheFilesExitCode)
{
    QTemporaryDir dir;
    TUnwrittenFifo fifo(dir.filePath(QStringLiteral("pw")));
    ASSERT_TRUE(fifo.made());
    const QString large = dir.filePath(QStringLiteral("large"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(TPasswordSource::maxFileBytes + 1, 'x'));
    }
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        // Nobody writes: the command ends once the pipe's time is up.
        {fifo.path(), "nothing came through the pipe in 0.3 s"},
        // A device is no file (a terminal is asked on, with its echo off).
        {QStringLiteral("/dev/zero"), "not a regular file (it is a character device)"},
        {dir.path(), "not a regular file (it is a directory)"},
        {large, "larger than 4 KiB"},
    };
    for (const auto& c : cases) {
        TPasswordSource source(c.path, 300);
        const std::optional<TCtlError> e = failureOf(source);
        ASSERT_TRUE(e.has_value()) << c.path.toStdString();
        EXPECT_EQ(e->code(), TExitCode::fileError);
        EXPECT_EQ(std::string(e->what()),
                  QStringLiteral("cannot read the password file %1: %2").arg(c.path, QString::fromUtf8(c.reason)).toStdString());
    }
    EXPECT_FALSE(fifo.heldAReader());
}
