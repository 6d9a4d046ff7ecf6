#pragma once
// Every file the programs write is written here: into a temporary file beside
// the target, each system call checked, then renamed over it. A full disk or
// any other failure leaves the old file exactly as it was and says which step
// failed with which errno. A buffered writer that learns of the failure only
// when it closes, and renames anyway, leaves an empty file instead.
//
// A symbolic link as the target is followed: the file it points to gets the
// new contents and the link stays a link (replacing the link by a plain file
// would silently cut what the user set up, a settings file kept elsewhere).
#include <QByteArray>
#include <QString>

#include <cstdint>

class TAtomicFile {
public:
    // The step of a save, in order; a failure names the one that failed.
    enum class TStep : std::uint8_t { none, create, write, sync, close, rename };

    struct TError {
        TStep step = TStep::none;
        int errnum = 0; // the errno of the failed call

        bool failed() const { return step != TStep::none; }
        // The reason in the user's words: "disco cheio".
        QString reason() const;
    };

    // "create", "write", "sync", "close", "rename": for messages in English and logs.
    static const char* stepName(TStep step);

    // The one-call form: the whole of 'bytes' replaces the file at 'path', or
    // nothing changes and the error says why.
    static TError save(const QString& path, const QByteArray& bytes);

    // The streaming form: open(), write() any number of pieces, then commit()
    // or discard(). The first failure removes the temporary file; every call
    // after it returns false and error() keeps the first reason.
    explicit TAtomicFile(QString path);
    ~TAtomicFile(); // discards what was not committed
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    bool open();
    bool write(const QByteArray& bytes);
    bool write(const char* data, qint64 size);
    // Syncs, closes and renames over the target; the target then holds
    // everything written, and the folder's entry is synced too.
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void discard();

    bool isOpen() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }
    const TError& error() const { return m_error; }

private:
    bool fail(TStep step, int errnum);
    bool writeAll(const char* data, qint64 size);

    QString m_path;
    QByteArray m_target; // the file the path leads to, links followed, in the system's encoding
    QByteArray m_temp;
    int m_fd = -1;
    TError m_error;
};
