#pragma once
// The session file: the frames of a link with their times, as text a person
// can read and a support engineer can receive by mail. Every line after the
// first carries its own check, so a line damaged on the way is found and the
// replay stops before it instead of feeding wrong bytes to the window; an end
// line says the recording was closed, so a file cut between two lines is told
// from a complete one. The format is described in the README ("Gravar e
// reproduzir uma sessão"); a new field or line kind means a new version.
#include "link/FrameEvent.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;
class TLineReader;

class TSessionFile {
public:
    static constexpr int version = 1;
    static inline const QByteArray magic = QByteArrayLiteral("R47SESSION");
    // The suffix the window proposes for a recording.
    static inline const QString suffix = QStringLiteral("r47s");

    enum class TLink : std::uint8_t { tcp, serial };

    struct THeader {
        TLink link = TLink::tcp;
        TFraming framing = TFraming::rtu;
        std::uint8_t unit = 1;
        // Serial: the master took a reply after our request's echo ("Echo
        // Query Before Reply") when the recording started. Absent: off.
        bool echoQuery = false;
        // The window's poll interval and reply time-out, which its reply
        // watchdog's verdicts depend on; 0: not recorded (an older file).
        int pollMs = 0;
        int timeoutMs = 0;
        qint64 startMs = 0; // wall clock, milliseconds since the epoch (UTC)
        QString program;    // the recording program's version
    };

    struct TEvent {
        qint64 offsetMs = 0; // since the header's start
        TFrameKind kind = TFrameKind::sent;
        std::vector<std::uint8_t> bytes;
        bool operator==(const TEvent&) const = default;
    };

    struct TContents {
        // Empty when the file could be read as a session; else why not (in
        // Portuguese, for the user), and nothing else is usable.
        QString error;
        THeader header;
        std::vector<TEvent> events; // every event before the first damaged line
        bool ended = false;         // the end line was read: nothing is missing
        int stopLine = 0;           // the line the reading stopped at (1-based); 0 when ended
        QString stopReason;         // why, for the user; empty when ended
        qint64 durationMs() const { return events.empty() ? 0 : events.back().offsetMs; }
    };

    // The header lines, each with its line end.
    static QByteArray headerText(const THeader& header);
    // One event line, times relative to the header's start.
    static QByteArray eventLine(const TEvent& event);
    // The closing line, with the number of event lines written.
    static QByteArray endLine(std::size_t eventCount);

    // How much of a file the reader takes. What lies beyond a bound is not
    // read: the reading stops at that line, as it does at a damaged one.
    struct TLimits {
        // The longest line: a TCP read of the gateway connection (4 KiB at
        // most) as hex, three characters a byte, with its time, kind and check.
        qsizetype maxLineLength = 16 * 1024;
        // Larger than any recording a person makes: an hour of the one-second
        // poll is under a megabyte, of a fast poll a few.
        qint64 maxBytes = 256ll * 1024 * 1024;
        // The events held in memory, about 100 bytes each: six days of the
        // window's one-second poll (a request and its reply, 172,800 a day).
        std::size_t maxEvents = 1'000'000;
    };
    static const TLimits limits;

    // Reads a whole session, up to the limits; never throws. A path that names
    // anything but a regular file is refused at once.
    static TContents read(QIODevice& device, const TLimits& bounds = limits);
    static TContents read(const QString& path);

    // "linha 12: ..." — where the reading stopped, for the window.
    static QString stopText(const TContents& contents);

private:
    static QByteArray checked(const QByteArray& text);
    // failure: why the source stopped giving bytes, for the user.
    static TContents read(TLineReader& lines, const TLimits& bounds, const std::function<QString()>& failure);
};

inline constexpr TSessionFile::TLimits TSessionFile::limits{};
