// The password file: read once for both passwords, a pipe taken but never
// waited on without end, and anything else that is no file refused.
#include "cli/CtlError.h"
#include "cli/PasswordSource.h"
#include "common/UnwrittenFifo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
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

// A password file that other users may read or change is used, with a
// warning that says how to close it; one kept to its owner gets none.
TEST(PasswordSource, WarnsOfAPasswordFileOthersCanOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pw"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("segredo\ntotal\n");
    }
    const struct {
        mode_t mode;
        bool warned;
    } cases[] = {{0600, false}, {0400, false}, {0640, true}, {0604, true}, {0620, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        TPasswordSource source(path);
        QStringList warnings;
        source.onWarning = [&](const QString& text) { warnings << text; };
        EXPECT_EQ(source.password(TPasswordSource::TKind::communication), "segredo");
        EXPECT_EQ(source.password(TPasswordSource::TKind::parameters), "total");
        if (c.warned) {
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_EQ(warnings[0], QStringLiteral("the password file %1 can be read or changed by other users "
                                                  "(mode 0%2): chmod 600 %1")
                                       .arg(path)
                                       .arg(c.mode, 0, 8));
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'|').toStdString();
        }
    }
}
