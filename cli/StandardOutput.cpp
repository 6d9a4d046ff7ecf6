/*
 * A QIODevice over a file descriptor that writes everything it is given and keeps the errno of its
 * first failed write. flush() and writeRaw() check the QTextStream that sits on this device, and
 * throw TCtlError(output) naming that reason, or EIO when the device holds none.
 */
#include "cli/StandardOutput.h"

#include "cli/CtlError.h"

#include <QTextStream>

#include <cerrno>
#include <cstring>

#include <unistd.h>

TStandardOutput::TStandardOutput(int fd) : fd(fd)
{
}

qint64 TStandardOutput::writeData(const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        // A short write continues from where it stopped, and a write cut short by a signal is
        // tried again.
        const ssize_t n = ::write(fd, data + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Only the first failure is kept. A write that returns 0 bytes is recorded as EIO.
            if (error == 0)
                error = n < 0 ? errno : EIO;
            return -1;
        }
        done += n;
    }
    return done;
}

namespace {
[[noreturn]] void fail(const QTextStream& stream)
{
    const auto* device = qobject_cast<const TStandardOutput*>(stream.device());
    const int reason = device && device->failure() != 0 ? device->failure() : EIO;
    throw TCtlError(TExitCode::output, std::string("cannot write the output: ") + std::strerror(reason));
}
} // namespace

void TStandardOutput::flush(QTextStream& stream)
{
    stream.flush();
    if (stream.status() != QTextStream::Ok)
        fail(stream);
}

void TStandardOutput::writeRaw(QTextStream& stream, const QByteArray& bytes)
{
    // The stream is flushed first, so the raw bytes come after the text it already held.
    flush(stream);
    if (!stream.device() || stream.device()->write(bytes) != bytes.size())
        fail(stream);
}
