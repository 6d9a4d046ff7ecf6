// The atomic save: a success replaces the whole file and keeps its mode; a
// failure at any step, made by the storage fault seam or by a real limit,
// leaves the old file byte for byte, no temporary file beside it, and the
// step and errno in the error.
#include "files/AtomicFile.h"
#include "files/StorageFaults.h"

#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using TStep = TAtomicFile::TStep;

// Every name in the folder, hidden ones included: a temporary file left behind shows here.
QStringList entries(const QTemporaryDir& dir)
{
    // Sorted by name, so comparing with a QStringList does not depend on the order the directory
    // lists its files in.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

// lstat does not follow a link, so a symbolic link reports its own type. A failed lstat gives 0,
// which fails any later mode check.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The literal keeps its embedded zero bytes, so a copy that stopped at the first NUL would not
// compare equal.
const QByteArray oldBytes = QByteArrayLiteral("old contents\n\x00\x01\x02 kept byte for byte");
// Longer than the old contents, so a save that kept part of the old file would show up in the
// comparison.
const QByteArray newBytes(5000, 'N');
} // namespace

TEST(AtomicFile, ReplacesTheContentsAndKeepsTheModeOfTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.par"));
    writeFile(path, oldBytes);
    // 0640 is not what a common umask of 022 gives a new file (0644), so the check below tells a
    // kept mode from a fresh one.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);

    const TAtomicFile::TError error = TAtomicFile::save(path, newBytes);
    ASSERT_FALSE(error.failed()) << TAtomicFile::stepName(error.step) << ' ' << error.errnum;
    EXPECT_EQ(readFile(path), newBytes);
    EXPECT_EQ(modeOf(path) & 07777, 0640u);
    EXPECT_EQ(entries(dir), QStringList{"site.par"});
}

TEST(AtomicFile, ANewFileGetsTheModeTheUmaskLeaves)
{
    QTemporaryDir dir;
    // 0666 & ~022 is 0644 and 0666 & ~077 is 0600. The file names come out as new-22.ini and
    // new-77.ini.
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        const QString path = dir.filePath(QStringLiteral("new-%1.ini").arg(mask, 0, 8));
        // The umask applies to the whole process, so it is restored right after the save, before
        // any assertion can end the test.
        const mode_t previous = ::umask(mask);
        const TAtomicFile::TError error = TAtomicFile::save(path, newBytes);
        ::umask(previous);
        ASSERT_FALSE(error.failed()) << mask;
        EXPECT_EQ(modeOf(path) & 07777, 0666u & ~mask) << mask;
    }
}

TEST(AtomicFile, AFailureAtEachStepKeepsTheOldFileAndNamesTheStepAndErrno)
{
    const struct {
        TStep step;
        int errnum;
    } cases[] = {
        {TStep::create, EACCES}, {TStep::write, ENOSPC}, {TStep::sync, EIO},
        {TStep::close, EDQUOT},  {TStep::rename, EXDEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TAtomicFile::stepName(c.step));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("site.par"));
        writeFile(path, oldBytes);
        // Armed for one failure: failed() counts exactly one, and the second save in the same pass
        // goes through.
        TStorageFaults faults(c.step, c.errnum, 1);

        const TAtomicFile::TError error = TAtomicFile::save(path, newBytes);
        EXPECT_EQ(error.step, c.step);
        EXPECT_EQ(error.errnum, c.errnum);
        EXPECT_EQ(faults.failed(), 1);
        EXPECT_EQ(readFile(path), oldBytes);
        EXPECT_EQ(entries(dir), QStringList{"site.par"});

        // Only the one save was to fail: the next goes through.
        EXPECT_FALSE(TAtomicFile::save(path, newBytes).failed());
        EXPECT_EQ(readFile(path), newBytes);
    }
}

// Between open and commit the temporary file is a second entry beside the target. Destroying an
// uncommitted file removes it.
TEST(AtomicFile, PiecesReachTheTargetOnlyAtCommitAndADiscardLeavesNoTrace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sessao.r47s"));
    writeFile(path, oldBytes);
    {
        TAtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write(QByteArrayLiteral("first ")));
        ASSERT_TRUE(file.write(QByteArrayLiteral("second")));
        EXPECT_EQ(readFile(path), oldBytes) << "the target changes only at the commit";
        EXPECT_EQ(entries(dir).size(), 2) << "the temporary file sits beside it meanwhile";
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(readFile(path), QByteArrayLiteral("first second"));
    {
        TAtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write(newBytes));
    } // dropped without a commit
    EXPECT_EQ(readFile(path), QByteArrayLiteral("first second"));
    EXPECT_EQ(entries(dir), QStringList{"sessao.r47s"});
}

// After the write fails the file stays closed: later writes and the commit fail too, and error()
// still gives the first step and errno.
TEST(AtomicFile, AFailedWriteEndsTheFileAndKeepsTheFirstReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sessao.r47s"));
    writeFile(path, oldBytes);
    TAtomicFile file(path);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write(QByteArrayLiteral("header\n")));
    {
        // The fault is made in this block only, so the later write and commit run with the file
        // already closed.
        TStorageFaults faults(TStep::write, ENOSPC);
        EXPECT_FALSE(file.write(newBytes));
    }
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(entries(dir), QStringList{"sessao.r47s"}) << "the temporary file goes at the failure";
    EXPECT_FALSE(file.write(QByteArrayLiteral("more")));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error().step, TStep::write);
    EXPECT_EQ(file.error().errnum, ENOSPC);
    EXPECT_EQ(file.error().reason(), QStringLiteral("disco cheio"));
    EXPECT_EQ(readFile(path), oldBytes);
}

// A real limit rather than the seam: past RLIMIT_FSIZE the kernel refuses the
// write part-way (a short write, then EFBIG), as a disk filling up does.
TEST(AtomicFile, AFileSizeLimitFailsTheWriteForRealAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tendencias.csv"));
    writeFile(path, oldBytes);
    // The old limit is saved so it can be put back whatever the save returns.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, and its default action ends the process. Ignored,
    // the write returns EFBIG instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // A 4096-byte limit against a 64 KiB payload makes the write fail part-way. The old file was
    // written before the limit was set.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const TAtomicFile::TError error = TAtomicFile::save(path, QByteArray(64 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(error.step, TStep::write);
    EXPECT_EQ(error.errnum, EFBIG);
    EXPECT_EQ(readFile(path), oldBytes);
    EXPECT_EQ(entries(dir), QStringList{"tendencias.csv"});
}

TEST(AtomicFile, WhatIsNoPlainFileIsNotReplaced)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("pasta.par"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString fifo = dir.filePath(QStringLiteral("fila.par"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        int errnum;
    } cases[] = {
        {folder, EISDIR},
        {fifo, EINVAL}, // a device or a pipe would become a plain file
        {dir.filePath(QStringLiteral("sem/pasta.par")), ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const TAtomicFile::TError error = TAtomicFile::save(c.path, newBytes);
        EXPECT_EQ(error.step, TStep::create);
        EXPECT_EQ(error.errnum, c.errnum);
    }
    // Afterwards the pipe and the folder keep their type, and nothing new appears in the folder.
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    EXPECT_TRUE(S_ISDIR(modeOf(folder)));
    EXPECT_EQ(entries(dir), (QStringList{"fila.par", "pasta.par"}));
}

// A link stays a link: the file it points to takes the contents, and a link
// that points nowhere yet makes the file where it points.
TEST(AtomicFile, ALinkIsFollowedAndKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/R47Series.ini"));
    writeFile(real, oldBytes);
    const QString link = dir.filePath(QStringLiteral("R47Series.ini"));
    // A relative link target is resolved from the link's own folder, dir here.
    ASSERT_EQ(::symlink("real/R47Series.ini", QFile::encodeName(link).constData()), 0);
    const QString dangling = dir.filePath(QStringLiteral("novo.par"));
    ASSERT_EQ(::symlink("real/novo.par", QFile::encodeName(dangling).constData()), 0);

    ASSERT_FALSE(TAtomicFile::save(link, newBytes).failed());
    ASSERT_FALSE(TAtomicFile::save(dangling, QByteArrayLiteral("novo")).failed());

    // lstat shows that both names are still links after the saves.
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    EXPECT_TRUE(S_ISLNK(modeOf(dangling)));
    EXPECT_EQ(readFile(real), newBytes);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("real/novo.par"))), QByteArrayLiteral("novo"));
    // Only the two target files are in the real folder: no temporary file is left where the links
    // point.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"R47Series.ini", "novo.par"}));
}
