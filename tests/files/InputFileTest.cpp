// Opening a file for reading: a regular file is read within its bound; a pipe,
// a device, a folder or a socket is refused at once by what it is; a pipe the
// caller takes brings what its writer wrote, or fails after its limit.
#include "files/InputFile.h"

#include "common/TestFiles.h"
#include "common/UnwrittenFifo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
QByteArray sample(int size)
{
    QByteArray b;
    for (int i = 0; i < size; ++i)
        b.append(static_cast<char>(i * 13 + 5));
    return b;
}
} // namespace

TEST(InputFile, ARegularFileIsReadWithinItsBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.par"));
    const QByteArray bytes = sample(300);
    writeFile(path, bytes);

    TInputFile whole(path);
    ASSERT_TRUE(whole.open()) << whole.failure().reason().toStdString();
    EXPECT_EQ(whole.type(), TInputFile::TType::regular);
    EXPECT_EQ(whole.readAll(300), bytes);

    TInputFile first(path);
    ASSERT_TRUE(first.open());
    EXPECT_EQ(first.readFirst(240), bytes.left(240));
    EXPECT_FALSE(first.failure());

    TInputFile bounded(path);
    ASSERT_TRUE(bounded.open());
    EXPECT_FALSE(bounded.readAll(299).has_value());
    EXPECT_EQ(bounded.failure().what, TInputFile::TFailure::TWhat::tooLarge);
    EXPECT_EQ(bounded.failure().reason(), QStringLiteral("passa do limite de 299 bytes"));
    EXPECT_EQ(bounded.failure().englishReason(), QStringLiteral("larger than 299 bytes"));
}

// A file far larger than memory (a hole made with ftruncate) is given up
// after its bound: the whole of it is never asked for.
TEST(InputFile, AHugeSparseFileIsRefusedAfterItsBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.ini"));
    writeFile(path, "[RS232]\n");
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 64ll * 1024 * 1024 * 1024), 0);
    TInputFile file(path);
    ASSERT_TRUE(file.open());
    EXPECT_FALSE(file.readAll(1024 * 1024).has_value());
    EXPECT_EQ(file.failure().reason(), QStringLiteral("passa do limite de 1 MiB"));
}

TEST(InputFile, WhatIsNoRegularFileIsRefusedAtOnceByWhatItIs)
{
    QTemporaryDir dir;
    TUnwrittenFifo fifo(dir.filePath(QStringLiteral("pipe.par")));
    ASSERT_TRUE(fifo.made());
    const QString socketPath = dir.filePath(QStringLiteral("sock"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    ASSERT_LT(static_cast<std::size_t>(socketName.size()), sizeof address.sun_path);
    std::copy(socketName.begin(), socketName.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const struct {
        QString path;
        TInputFile::TType type;
        const char* reason;
        const char* english;
    } cases[] = {
        {fifo.path(), TInputFile::TType::pipe, "não é um arquivo comum (é um pipe)", "not a regular file (it is a pipe)"},
        {QStringLiteral("/dev/zero"), TInputFile::TType::characterDevice,
         "não é um arquivo comum (é um dispositivo de caracteres)", "not a regular file (it is a character device)"},
        {dir.path(), TInputFile::TType::directory, "não é um arquivo comum (é uma pasta)",
         "not a regular file (it is a directory)"},
        {socketPath, TInputFile::TType::socket, "não é um arquivo comum (é um socket)",
         "not a regular file (it is a socket)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Even where the caller takes pipes, a device, a folder or a socket is no file.
        for (const auto accept : {TInputFile::TAccept::regularOnly, TInputFile::TAccept::regularOrPipe}) {
            if (accept == TInputFile::TAccept::regularOrPipe && c.type == TInputFile::TType::pipe)
                continue;
            TInputFile file(c.path);
            EXPECT_FALSE(file.open(accept));
            EXPECT_EQ(file.failure().what, TInputFile::TFailure::TWhat::notRegular);
            EXPECT_EQ(file.type(), c.type);
            EXPECT_EQ(file.failure().reason().toStdString(), c.reason);
            EXPECT_EQ(file.failure().englishReason().toStdString(), c.english);
            char byte = 0;
            EXPECT_EQ(file.read(&byte, 1), -1) << "nothing is read from a refused file";
        }
    }
    EXPECT_FALSE(fifo.heldAReader());
    ::close(listener);

    TInputFile missing(dir.filePath(QStringLiteral("none.par")));
    EXPECT_FALSE(missing.open());
    EXPECT_EQ(missing.failure().what, TInputFile::TFailure::TWhat::system);
    EXPECT_EQ(missing.failure().errnum, ENOENT);
    EXPECT_EQ(missing.failure().reason(), QStringLiteral("arquivo ou pasta inexistente"));
}

// A pipe the caller takes (a password from a script): what was written before
// the open, what a writer brings after it, and nothing from a pipe nobody
// writes into, once its limit has passed.
TEST(InputFile, AnAcceptedPipeBringsWhatIsWrittenOrFailsAfterItsLimit)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "segredo\ntotal\n", 14), 14);
    ::close(ends[1]);
    TInputFile written(QStringLiteral("/proc/self/fd/%1").arg(ends[0]));
    written.setPipeWaitMs(20000);
    ASSERT_TRUE(written.open(TInputFile::TAccept::regularOrPipe)) << written.failure().reason().toStdString();
    EXPECT_EQ(written.type(), TInputFile::TType::pipe);
    EXPECT_EQ(written.readAll(4096), QByteArray("segredo\ntotal\n"));
    ::close(ends[0]);

    QTemporaryDir dir;
    TUnwrittenFifo late(dir.filePath(QStringLiteral("late")));
    ASSERT_TRUE(late.made());
    TInputFile reader(late.path());
    reader.setPipeWaitMs(20000);
    ASSERT_TRUE(reader.open(TInputFile::TAccept::regularOrPipe));
    // The writer comes after the open; until then the pipe reads as ended.
    std::thread writer([path = QFile::encodeName(late.path())] {
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, "abc\n", 4);
            ::close(fd);
        }
    });
    const std::optional<QByteArray> brought = reader.readAll(4096);
    writer.join();
    EXPECT_EQ(brought, QByteArray("abc\n")) << reader.failure().englishReason().toStdString();

    TUnwrittenFifo silent(dir.filePath(QStringLiteral("silent")));
    ASSERT_TRUE(silent.made());
    TInputFile waiting(silent.path());
    waiting.setPipeWaitMs(200);
    ASSERT_TRUE(waiting.open(TInputFile::TAccept::regularOrPipe));
    EXPECT_FALSE(waiting.readAll(4096).has_value());
    EXPECT_EQ(waiting.failure().what, TInputFile::TFailure::TWhat::timedOut);
    EXPECT_EQ(waiting.failure().englishReason(), QStringLiteral("nothing came through the pipe in 0.2 s"));
    EXPECT_FALSE(silent.heldAReader());
}
