// Parameter files: the bytes, the name rule, and failures that must leave
// both the parameter copy and an existing file as they were.
#include "params/ParameterFile.h"

#include "common/TestFiles.h"
#include "common/UnwrittenFifo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using TCopy = TParameterFile::TCopy;

// Byte i is i*7+1 cut to a char, so neighbouring bytes differ and any word built from them shows
// its byte order.
QByteArray bytesOf(int size)
{
    QByteArray b;
    for (int i = 0; i < size; ++i)
        b.append(static_cast<char>(i * 7 + 1));
    return b;
}

// Word k holds 0xA000+k, unlike its neighbours and unlike zero, so any word a failed load
// overwrote would show.
TCopy filledCopy()
{
    TCopy c;
    for (std::size_t k = 0; k < c.size(); ++k)
        c[k] = static_cast<std::uint16_t>(0xA000 + k);
    return c;
}

} // namespace

TEST(ParameterFile, SavedImageIs65WordsLowByteFirst)
{
    TCopy copy{};
    copy[0] = 0x00DC;
    copy[1] = 0x1234;
    copy[64] = 0x8001;
    // Index 65 lies past the 65 words a file holds, so its value must not reach the image.
    copy[65] = 0xBEEF; // beyond the written block
    const QByteArray b = TParameterFile::image(copy);
    ASSERT_EQ(b.size(), 130);
    // Low byte first: 0x00DC gives dc 00 and 0x1234 gives 34 12. The last pair is word 64, 0x8001
    // as 01 80.
    EXPECT_EQ(b.left(4), QByteArray::fromHex("dc003412"));
    EXPECT_EQ(b.right(2), QByteArray::fromHex("0180"));
}

TEST(ParameterFile, ParseTakesWholeWordsUpTo240Bytes)
{
    struct Case {
        int size;
        int words; // -1: refused
    };
    // Below 130 bytes the file is refused, as empty for 0 and incomplete otherwise. From 130 bytes
    // the parser takes whole words, so 131 gives 65, and it stops at 240 bytes, so 300 gives 120.
    for (const Case& c : {Case{0, -1}, Case{1, -1}, Case{129, -1}, Case{130, 65}, Case{131, 65}, Case{200, 100},
                          Case{240, 120}, Case{300, 120}}) {
        const QByteArray b = bytesOf(c.size);
        const TParameterFile::TParsed p = TParameterFile::parse(b);
        if (c.words < 0) {
            EXPECT_EQ(p.content, c.size == 0 ? TParameterFile::TContent::empty : TParameterFile::TContent::incomplete)
                << c.size;
            EXPECT_EQ(p.size, c.size);
            EXPECT_TRUE(p.words.empty()) << c.size;
            continue;
        }
        EXPECT_TRUE(p.usable()) << c.size;
        ASSERT_EQ(static_cast<int>(p.words.size()), c.words) << c.size;
        EXPECT_EQ(p.words[0], static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[1]) << 8 |
                                                         static_cast<std::uint8_t>(b[0])));
    }
}

// The parser gives a code; the window words it, and its words stay as they
// have always been: the whole path, in Portuguese.
TEST(ParameterFile, TheWindowWordsAFileItCannotUseInPortuguese)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("vazio.par"));
    const QString shortFile = dir.filePath(QStringLiteral("curto.par"));
    const QString missing = dir.filePath(QStringLiteral("falta.par"));
    writeFile(empty, {});
    writeFile(shortFile, bytesOf(100));
    const std::pair<QString, QString> cases[] = {
        {empty, QStringLiteral("O arquivo %1 está vazio.").arg(empty)},
        {shortFile, QStringLiteral("O arquivo %1 está incompleto: tem 100 bytes, e um arquivo de parâmetros tem 130.")
                        .arg(shortFile)},
        {missing, QStringLiteral("Não foi possível abrir o arquivo %1: arquivo ou pasta inexistente.").arg(missing)},
    };
    for (const auto& [path, words] : cases) {
        TCopy copy{};
        // load, and loadFailure over read, must word each failure the same way: the whole path,
        // then the reason.
        EXPECT_EQ(TParameterFile::load(path, copy), words);
        EXPECT_EQ(TParameterFile::loadFailure(path, TParameterFile::read(path)), words);
    }
    // A read given as {} yields no message.
    EXPECT_TRUE(TParameterFile::loadFailure(dir.filePath(QStringLiteral("x")), {}).isEmpty());
}

TEST(ParameterFile, SuffixIsAddedOnlyWhenMissing)
{
    // Only the end of the name is tested, in any case: names ending in .par are kept, while a.txt
    // and a.par.bak get .Par.
    const std::pair<const char*, const char*> cases[] = {
        {"a", "a.Par"},          {"geral.par", "geral.par"}, {"GERAL.PAR", "GERAL.PAR"},
        {"x.Par", "x.Par"},      {"dir/a.txt", "dir/a.txt.Par"}, {"a.par.bak", "a.par.bak.Par"},
    };
    for (const auto& [chosen, written] : cases)
        EXPECT_EQ(TParameterFile::fileNameFor(QString::fromLatin1(chosen)), QString::fromLatin1(written)) << chosen;
}

TEST(ParameterFile, SaveThenLoadGivesTheSameWords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("geral.par"));
    TCopy saved = filledCopy();
    ASSERT_FALSE(TParameterFile::save(path, saved).failed());
    EXPECT_EQ(readFile(path).size(), 130);
    TCopy loaded{};
    // Words 65 and 100 lie beyond what a file holds, so after the load they must still be 0 and
    // 77.
    loaded[100] = 77;
    ASSERT_TRUE(TParameterFile::load(path, loaded).isEmpty());
    for (int k = 0; k < 65; ++k)
        EXPECT_EQ(loaded[k], saved[k]) << k;
    EXPECT_EQ(loaded[65], 0) << "words a saved file does not hold stay as they were";
    EXPECT_EQ(loaded[100], 77);
}

TEST(ParameterFile, FailedLoadLeavesTheCopyAsItWas)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("empty.par")), {});
    writeFile(dir.filePath(QStringLiteral("short.par")), bytesOf(100));
    QDir(dir.path()).mkdir(QStringLiteral("folder.par"));
    // Missing, empty, short and a folder: each message must name the file, and the copy must equal
    // a fresh filledCopy.
    for (const char* name : {"missing.par", "empty.par", "short.par", "folder.par"}) {
        TCopy copy = filledCopy();
        const QString error = TParameterFile::load(dir.filePath(QString::fromLatin1(name)), copy);
        EXPECT_TRUE(error.contains(QString::fromLatin1(name))) << error.toStdString();
        EXPECT_EQ(copy, filledCopy()) << name;
    }
}

// "Abrir" given a named pipe, a device or a folder says at once what it is and
// leaves the copy alone: a pipe nobody writes into must not hold the window,
// and /dev/zero must not pass for a block of zero parameters.
TEST(ParameterFile, WhatIsNoRegularFileIsRefusedAtOnceByItsFullPath)
{
    QTemporaryDir dir;
    // The fifo has no writer, and opening it for reading would block, so heldAReader is checked at
    // the end.
    TUnwrittenFifo fifo(dir.filePath(QStringLiteral("pipe.par")));
    ASSERT_TRUE(fifo.made());
    QDir(dir.path()).mkdir(QStringLiteral("folder.par"));
    const struct {
        QString path;
        const char* kind;
        const char* english;
    } cases[] = {
        {fifo.path(), "é um pipe", "it is a pipe"},
        {QStringLiteral("/dev/zero"), "é um dispositivo de caracteres", "it is a character device"},
        {dir.filePath(QStringLiteral("folder.par")), "é uma pasta", "it is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TCopy copy = filledCopy();
        // The kind is named in Portuguese by load and in English by englishReason, and read
        // returns no words.
        EXPECT_EQ(TParameterFile::load(c.path, copy),
                  QStringLiteral("Não foi possível abrir o arquivo %1: não é um arquivo comum (%2).")
                      .arg(c.path, QString::fromUtf8(c.kind)));
        EXPECT_EQ(copy, filledCopy());
        const TParameterFile::TRead read = TParameterFile::read(c.path);
        EXPECT_EQ(read.failure.englishReason(), QStringLiteral("not a regular file (%1)").arg(QString::fromUtf8(c.english)));
        EXPECT_TRUE(read.parsed.words.empty());
    }
    EXPECT_FALSE(fifo.heldAReader());
}

// A folder the user cannot write into: the save says so and the old file stays.
// Root may write anywhere, so the save runs in a child without those rights.
TEST(ParameterFile, SaveIntoAReadOnlyFolderKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("geral.par"));
    const QByteArray old = bytesOf(130);
    writeFile(path, old);
    // Mode 0555 removes write permission on the folder, so no file can be created in it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    // The save runs in a forked child that reports only through its exit status; _exit keeps the
    // child from running the test framework's teardown.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root ignores the folder's mode, so the child drops to uid and gid 65534 first, and exits
        // 3 if it cannot.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const TAtomicFile::TError error = TParameterFile::save(path, filledCopy());
        const QString text = TParameterFile::saveFailure(path, error);
        ::_exit(!error.failed() ? 1 : text.contains(QStringLiteral("geral.par: permissão negada")) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // The folder's mode is restored before these assertions, so a failure cannot leave it
    // unwritable for QTemporaryDir to remove.
    ASSERT_TRUE(WIFEXITED(status));
    // Exit 0 means the save failed with the expected message; 3 means the child could not drop
    // root.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save claimed success; 2: the message does not name the file and the reason";
    EXPECT_EQ(readFile(path), old);
    // Only geral.par may remain, so no temporary from the failed save is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"geral.par"}) << "no temporary file left";
}
