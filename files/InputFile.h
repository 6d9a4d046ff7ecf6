#pragma once
// One way to open a file for reading. A named pipe, a terminal or a device
// given where a file is expected must never hold the program: the path is
// opened without waiting (so a pipe swapped in after any earlier look cannot
// block the open either), the open descriptor is looked at, and anything but a
// regular file is refused by what it is, unless the caller takes pipes and
// then never waits on one longer than its limit. Every read is bounded by the
// caller, so a huge or endless file never fills memory.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <optional>

class TInputFile {
public:
    // What a path names, for the message that refuses it.
    enum class TType : std::uint8_t { regular, directory, pipe, socket, characterDevice, blockDevice, other };
    // What the caller reads besides a regular file.
    enum class TAccept : std::uint8_t { regularOnly, regularOrPipe };

    // Why the file could not be opened or read, worded by each front end:
    // the window in Portuguese, r47remote's and r47ctl's terminal messages in English.
    struct TFailure {
        enum class TWhat : std::uint8_t {
            none,
            system,     // a call failed: errnum
            notRegular, // a pipe, device, folder or socket: type
            tooLarge,   // more than limit bytes
            timedOut,   // a pipe that brought nothing for limit milliseconds
        };
        TWhat what = TWhat::none;
        int errnum = 0;
        TType type = TType::regular;
        qint64 limit = 0;

        explicit operator bool() const { return what != TWhat::none; }
        // "não é um arquivo comum (é um pipe)"
        QString reason() const;
        // "not a regular file (it is a pipe)"
        QString englishReason() const;
    };

    explicit TInputFile(QString path);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    // Opens the path for reading, at once whatever it names. False, with the
    // reason in failure(), when it cannot be opened or is not accepted.
    bool open(TAccept accept = TAccept::regularOnly);
    // How long an accepted pipe has, from its open, to bring everything it
    // brings; 0 (the default) takes only what is in it already.
    void setPipeWaitMs(int ms) { m_pipeWaitMs = ms; }

    // Up to size bytes: the count, 0 at the end of the file, -1 on failure.
    qint64 read(char* data, qint64 size);
    // The whole file when it holds at most limit bytes; else nothing, with
    // tooLarge, after reading no more than limit + 1 bytes.
    std::optional<QByteArray> readAll(qint64 limit);
    // The first limit bytes (fewer when the file is shorter); the rest is not read.
    std::optional<QByteArray> readFirst(qint64 limit);
    void close();

    const QString& path() const { return m_path; }
    TType type() const { return m_type; }
    const TFailure& failure() const { return m_failure; }

private:
    bool fail(TFailure failure);
    // Reads until size bytes or the end: the count, or -1.
    qint64 readUpTo(char* data, qint64 size);

    QString m_path;
    int m_fd = -1;
    TType m_type = TType::regular;
    TFailure m_failure;
    int m_pipeWaitMs = 0;
    QElapsedTimer m_opened;
    bool m_gotBytes = false;
    bool m_writerSeen = false;
};
