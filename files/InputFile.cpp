#include "files/InputFile.h"

#include "files/SystemErrorText.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
TInputFile::TType typeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return TInputFile::TType::regular;
    if (S_ISDIR(mode))
        return TInputFile::TType::directory;
    if (S_ISFIFO(mode))
        return TInputFile::TType::pipe;
    if (S_ISSOCK(mode))
        return TInputFile::TType::socket;
    if (S_ISCHR(mode))
        return TInputFile::TType::characterDevice;
    if (S_ISBLK(mode))
        return TInputFile::TType::blockDevice;
    return TInputFile::TType::other;
}

QString portugueseType(TInputFile::TType type)
{
    switch (type) {
    case TInputFile::TType::regular: return QStringLiteral("é um arquivo comum");
    case TInputFile::TType::directory: return QStringLiteral("é uma pasta");
    case TInputFile::TType::pipe: return QStringLiteral("é um pipe");
    case TInputFile::TType::socket: return QStringLiteral("é um socket");
    case TInputFile::TType::characterDevice: return QStringLiteral("é um dispositivo de caracteres");
    case TInputFile::TType::blockDevice: return QStringLiteral("é um dispositivo de blocos");
    case TInputFile::TType::other: break;
    }
    return QStringLiteral("é de um tipo desconhecido");
}

QString englishType(TInputFile::TType type)
{
    switch (type) {
    case TInputFile::TType::regular: return QStringLiteral("it is a regular file");
    case TInputFile::TType::directory: return QStringLiteral("it is a directory");
    case TInputFile::TType::pipe: return QStringLiteral("it is a pipe");
    case TInputFile::TType::socket: return QStringLiteral("it is a socket");
    case TInputFile::TType::characterDevice: return QStringLiteral("it is a character device");
    case TInputFile::TType::blockDevice: return QStringLiteral("it is a block device");
    case TInputFile::TType::other: break;
    }
    return QStringLiteral("it is of an unknown kind");
}

// "1 MiB", "16 KiB", "130 bytes": limits are chosen round.
QString sizeText(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    if (bytes >= kib * kib && bytes % (kib * kib) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (kib * kib));
    if (bytes >= kib && bytes % kib == 0)
        return QStringLiteral("%1 KiB").arg(bytes / kib);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString seconds(qint64 ms)
{
    return QString::number(static_cast<double>(ms) / 1000.0, 'g', 3);
}
} // namespace

QString TInputFile::TFailure::reason() const
{
    switch (what) {
    case TWhat::none: break;
    case TWhat::system: return SystemErrorText::reason(errnum);
    case TWhat::notRegular: return QStringLiteral("não é um arquivo comum (%1)").arg(portugueseType(type));
    case TWhat::tooLarge: return QStringLiteral("passa do limite de %1").arg(sizeText(limit));
    case TWhat::timedOut: return QStringLiteral("nada chegou pelo pipe em %1 s").arg(seconds(limit));
    }
    return {};
}

QString TInputFile::TFailure::englishReason() const
{
    switch (what) {
    case TWhat::none: break;
    case TWhat::system: return QString::fromLocal8Bit(std::strerror(errnum));
    case TWhat::notRegular: return QStringLiteral("not a regular file (%1)").arg(englishType(type));
    case TWhat::tooLarge: return QStringLiteral("larger than %1").arg(sizeText(limit));
    case TWhat::timedOut: return QStringLiteral("nothing came through the pipe in %1 s").arg(seconds(limit));
    }
    return {};
}

TInputFile::TInputFile(QString path) : m_path(std::move(path)) {}

TInputFile::~TInputFile()
{
    close();
}

bool TInputFile::fail(TFailure failure)
{
    m_failure = failure;
    return false;
}

bool TInputFile::open(TAccept accept)
{
    close();
    m_failure = {};
    if (m_path.isEmpty())
        return fail({TFailure::TWhat::system, ENOENT});
    // O_NONBLOCK: the open of a pipe with no writer, or of a device waiting
    // for its carrier, returns at once. O_NOCTTY: a terminal named here never
    // becomes the program's controlling terminal.
    const QByteArray name = QFile::encodeName(m_path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all ("no such device or address"):
        // said by what it is, as the other kinds are.
        struct stat st {};
        if (error == ENXIO && ::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            m_type = typeOf(st.st_mode);
            return fail({TFailure::TWhat::notRegular, 0, m_type});
        }
        return fail({TFailure::TWhat::system, error});
    }
    // What was opened, not what the name pointed to a moment before.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return fail({TFailure::TWhat::system, error});
    }
    m_type = typeOf(st.st_mode);
    const bool accepted =
        m_type == TType::regular || (m_type == TType::pipe && accept == TAccept::regularOrPipe);
    if (!accepted) {
        ::close(fd);
        return fail({TFailure::TWhat::notRegular, 0, m_type});
    }
    // A regular file reads as usual; a pipe stays non-blocking, and read()
    // waits on it through poll() with its limit.
    if (m_type == TType::regular) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(fd);
            return fail({TFailure::TWhat::system, error});
        }
    }
    m_fd = fd;
    m_gotBytes = false;
    m_writerSeen = false;
    m_opened.start();
    return true;
}

void TInputFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

qint64 TInputFile::read(char* data, qint64 size)
{
    if (m_fd < 0) {
        fail({TFailure::TWhat::system, EBADF});
        return -1;
    }
    if (size <= 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, data, static_cast<size_t>(size));
        if (n > 0) {
            m_gotBytes = true;
            return n;
        }
        if (n == 0) {
            // A pipe reads as ended while no writer holds it: before any writer
            // came (a named pipe opened first), that is a wait, not the end.
            if (m_type != TType::pipe || m_gotBytes || m_writerSeen)
                return 0;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN && m_type == TType::pipe) {
            m_writerSeen = true; // a writer holds it and has not written yet
        } else {
            fail({TFailure::TWhat::system, errno});
            return -1;
        }
        // Wait for the writer, within what is left of the pipe's limit.
        const qint64 left = m_pipeWaitMs - m_opened.elapsed();
        pollfd p{m_fd, POLLIN, 0};
        const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno != EINTR) {
            fail({TFailure::TWhat::system, errno});
            return -1;
        }
        if (ready == 0) {
            fail({TFailure::TWhat::timedOut, 0, m_type, m_pipeWaitMs});
            return -1;
        }
        if (p.revents & POLLHUP)
            m_writerSeen = true; // a writer came and went: what it left, then the end
    }
}

qint64 TInputFile::readUpTo(char* data, qint64 size)
{
    qint64 total = 0;
    while (total < size) {
        const qint64 n = read(data + total, size - total);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

std::optional<QByteArray> TInputFile::readFirst(qint64 limit)
{
    QByteArray bytes;
    // Grown as bytes come, so a large limit costs only what the file holds.
    constexpr qint64 chunk = 64 * 1024;
    while (bytes.size() < limit) {
        const qint64 want = std::min(chunk, limit - bytes.size());
        const qsizetype at = bytes.size();
        bytes.resize(at + want);
        const qint64 n = readUpTo(bytes.data() + at, want);
        if (n < 0)
            return std::nullopt;
        bytes.resize(at + n);
        if (n < want)
            break;
    }
    return bytes;
}

std::optional<QByteArray> TInputFile::readAll(qint64 limit)
{
    std::optional<QByteArray> bytes = readFirst(limit + 1);
    if (bytes && bytes->size() > limit) {
        fail({TFailure::TWhat::tooLarge, 0, m_type, limit});
        return std::nullopt;
    }
    return bytes;
}
