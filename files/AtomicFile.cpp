#include "files/AtomicFile.h"

#include "files/StorageFaults.h"
#include "files/SystemErrorText.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using TStep = TAtomicFile::TStep;

// More links than this in a row is a loop, as the kernel counts it.
constexpr int maxLinkHops = 40;
// Tries at a free temporary name before giving up; each is a fresh random one.
constexpr int maxNameTries = 100;

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The file a path leads to, symbolic links followed (a relative link counts
// from its own folder). The last link may dangle: the new file is made where it points.
int followLinks(QByteArray path, QByteArray* target)
{
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = path;
            return 0;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), link, sizeof link);
        if (n < 0)
            return errno;
        if (n == static_cast<ssize_t>(sizeof link))
            return ENAMETOOLONG;
        const QByteArray to(link, n);
        path = to.startsWith('/') ? to : folderOf(path) + '/' + to;
    }
    return ELOOP;
}

// ".NAME.XXXXXX" beside the target: hidden from the file dialogs, and plainly
// a leftover of NAME should a crash leave it behind.
QByteArray temporaryNameFor(const QByteArray& target)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int randomLetters = 6;
    const qsizetype slash = target.lastIndexOf('/');
    // The two dots and the random letters must still fit in a name.
    const QByteArray base = target.mid(slash + 1).left(NAME_MAX - 2 - randomLetters);
    QByteArray name = (slash < 0 ? QByteArray() : target.left(slash + 1)) + '.' + base + '.';
    for (int i = 0; i < randomLetters; ++i)
        name += letters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof letters - 1))];
    return name;
}

// Makes the rename itself last through a power cut. Best effort, and not a
// failure of the save: by now the new contents are complete and in place, the
// old ones gone, so "nothing was changed" would be untrue and trying again
// would change nothing; some filesystems cannot sync a folder at all.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

QString TAtomicFile::TError::reason() const
{
    return SystemErrorText::reason(errnum);
}

const char* TAtomicFile::stepName(TStep step)
{
    switch (step) {
    case TStep::none: return "none";
    case TStep::create: return "create";
    case TStep::write: return "write";
    case TStep::sync: return "sync";
    case TStep::close: return "close";
    case TStep::rename: return "rename";
    }
    return "?";
}

TAtomicFile::TError TAtomicFile::save(const QString& path, const QByteArray& bytes)
{
    TAtomicFile file(path);
    if (file.open() && file.write(bytes))
        file.commit();
    return file.error();
}

TAtomicFile::TAtomicFile(QString path) : m_path(std::move(path)) {}

TAtomicFile::~TAtomicFile()
{
    discard();
}

bool TAtomicFile::open()
{
    if (isOpen())
        return false;
    m_error = {};
    const QByteArray given = QFile::encodeName(m_path);
    if (given.isEmpty())
        return fail(TStep::create, ENOENT);
    if (const int e = followLinks(given, &m_target))
        return fail(TStep::create, e);
    if (const int e = TStorageFaults::at(TStep::create))
        return fail(TStep::create, e);

    struct stat old {};
    const bool replacing = ::stat(m_target.constData(), &old) == 0;
    if (replacing) {
        if (S_ISDIR(old.st_mode))
            return fail(TStep::create, EISDIR);
        // A device or a pipe has no contents to keep: renaming over it would put a plain file in its place.
        if (!S_ISREG(old.st_mode))
            return fail(TStep::create, EINVAL);
        // The folder may allow the rename, but a file the user may not write is not replaced behind his back.
        if (::faccessat(AT_FDCWD, m_target.constData(), W_OK, AT_EACCESS) != 0)
            return fail(TStep::create, errno);
    }
    for (int attempt = 1;; ++attempt) {
        m_temp = temporaryNameFor(m_target);
        // 0666 less the umask, as any new file gets.
        m_fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            break;
        const int e = errno;
        if (e == EINTR || (e == EEXIST && attempt < maxNameTries))
            continue;
        m_temp.clear(); // not ours to remove
        return fail(TStep::create, e);
    }
    if (replacing) {
        // The old file's owner and mode carry over. Best effort: a filesystem
        // without Unix owners and modes (a FAT memory stick) refuses them, and
        // a plain user cannot give a file away; the contents matter more.
        // The owner first: a change of owner clears the set-id bits.
        struct stat now {};
        if (::fstat(m_fd, &now) == 0) {
            if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
                ::fchown(m_fd, old.st_uid, old.st_gid) != 0) {
                // kept as ours
            }
            if ((now.st_mode & 07777) != (old.st_mode & 07777) && ::fchmod(m_fd, old.st_mode & 07777) != 0) {
                // kept at the umask's mode
            }
        }
    }
    return true;
}

bool TAtomicFile::write(const QByteArray& bytes)
{
    return write(bytes.constData(), bytes.size());
}

bool TAtomicFile::write(const char* data, qint64 size)
{
    if (!isOpen())
        return m_error.failed() ? false : fail(TStep::write, EBADF);
    if (const int e = TStorageFaults::at(TStep::write)) {
        writeAll(data, size / 2);
        return fail(TStep::write, e);
    }
    return writeAll(data, size);
}

bool TAtomicFile::writeAll(const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, static_cast<std::size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(TStep::write, errno);
        }
        // A write that takes nothing will take nothing the next time either: the disk is full.
        if (n == 0)
            return fail(TStep::write, ENOSPC);
        data += n;
        size -= n;
    }
    return true;
}

bool TAtomicFile::commit()
{
    if (!isOpen())
        return m_error.failed() ? false : fail(TStep::sync, EBADF);
    // Some filesystems report a full disk or a lost device only here, for
    // data that write() took into the cache.
    if (const int e = TStorageFaults::at(TStep::sync))
        return fail(TStep::sync, e);
    if (::fsync(m_fd) != 0)
        return fail(TStep::sync, errno);

    int closeError = TStorageFaults::at(TStep::close);
    // Never retried: on Linux the descriptor is released even when close reports EINTR.
    if (::close(m_fd) != 0 && errno != EINTR && closeError == 0)
        closeError = errno;
    m_fd = -1;
    if (closeError != 0)
        return fail(TStep::close, closeError);

    if (const int e = TStorageFaults::at(TStep::rename))
        return fail(TStep::rename, e);
    if (::rename(m_temp.constData(), m_target.constData()) != 0)
        return fail(TStep::rename, errno);
    m_temp.clear();
    syncFolder(folderOf(m_target));
    return true;
}

void TAtomicFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
}

bool TAtomicFile::fail(TStep step, int errnum)
{
    // The first failure is the reason; whatever the cleanup meets after it is not.
    if (!m_error.failed())
        m_error = {step, errnum};
    discard();
    return false;
}
