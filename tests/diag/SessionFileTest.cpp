// The session file: what is written reads back the same; a file cut short,
// a damaged line, a future version or an empty file is read up to the
// damage (or refused) with the line and the reason.
#include "diag/SessionFile.h"

#include "common/UnwrittenFifo.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
TSessionFile::THeader header(TSessionFile::TLink link = TSessionFile::TLink::tcp)
{
    TSessionFile::THeader h;
    h.link = link;
    h.framing = link == TSessionFile::TLink::tcp ? TFraming::rtu : TFraming::ascii;
    h.unit = 1;
    h.startMs = 1797000000123; // 2026-12-11T14:40:00.123Z
    h.program = QStringLiteral("0.1.0");
    return h;
}

std::vector<TSessionFile::TEvent> events()
{
    return {
        {0, TFrameKind::sent, {0x01, 0x03, 0x7D, 0x64, 0x00, 0x0E, 0x5C, 0x17}},
        {37, TFrameKind::received, {0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33}},
        {1002, TFrameKind::sent, {0x01, 0x03, 0x7D, 0x65, 0x00, 0x32, 0x8C, 0x2A}},
        {2002, TFrameKind::noReply, {}},
        {2002, TFrameKind::received, {0xFF}},
    };
}

QByteArray session(const std::vector<TSessionFile::TEvent>& list, bool withEnd = true)
{
    QByteArray out = TSessionFile::headerText(header());
    for (const auto& e : list)
        out += TSessionFile::eventLine(e);
    if (withEnd)
        out += TSessionFile::endLine(list.size());
    return out;
}

TSessionFile::TContents read(QByteArray bytes, const TSessionFile::TLimits& limits = TSessionFile::limits)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return TSessionFile::read(buffer, limits);
}

int lineOf(const QByteArray& text, int line) // offset of the start of a 1-based line
{
    int at = 0;
    for (int i = 1; i < line; ++i)
        at = static_cast<int>(text.indexOf('\n', at)) + 1;
    return at;
}
} // namespace

TEST(SessionFileTest, RoundTripKeepsHeaderAndEvents)
{
    for (const auto link : {TSessionFile::TLink::tcp, TSessionFile::TLink::serial}) {
        QByteArray text = TSessionFile::headerText(header(link));
        for (const auto& e : events())
            text += TSessionFile::eventLine(e);
        text += TSessionFile::endLine(events().size());
        const TSessionFile::TContents c = read(text);
        ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
        EXPECT_TRUE(c.ended);
        EXPECT_EQ(c.header.link, link);
        EXPECT_EQ(c.header.framing, header(link).framing);
        EXPECT_EQ(c.header.unit, 1);
        EXPECT_EQ(c.header.startMs, header().startMs);
        EXPECT_EQ(c.header.program, QStringLiteral("0.1.0"));
        EXPECT_EQ(c.events, events());
        EXPECT_EQ(c.durationMs(), 2002);
        EXPECT_TRUE(TSessionFile::stopText(c).isEmpty());
    }
    // A person can read it: the version first, then the fields and frames in words and hex.
    const QByteArray text = session(events());
    // A file that went through a mail program with CR LF line ends reads the same.
    const TSessionFile::TContents mailed = read(QByteArray(text).replace("\n", "\r\n"));
    EXPECT_TRUE(mailed.ended);
    EXPECT_EQ(mailed.events, events());
    EXPECT_TRUE(text.startsWith("R47SESSION 1\n"));
    EXPECT_TRUE(text.contains("\nstart: 2026-12-11T14:40:00.123Z"));
    EXPECT_TRUE(text.contains("\n37 received 01 03 02 12 34 B5 33 *"));
    EXPECT_TRUE(text.contains("\n2002 noreply *"));
}

// A serial recording says whether the master took the reply after an echo;
// a recording without the key (an older one) reads as off, and the key sits
// among the header keys every version needs, where an older reader passes it over.
TEST(SessionFileTest, TheSerialEchoSettingTravelsInTheHeader)
{
    for (const bool on : {false, true}) {
        TSessionFile::THeader h = header(TSessionFile::TLink::serial);
        h.echoQuery = on;
        const QByteArray text = TSessionFile::headerText(h) + TSessionFile::endLine(0);
        EXPECT_TRUE(text.contains(on ? "\necho: on *" : "\necho: off *")) << text.toStdString();
        EXPECT_LT(text.indexOf("\necho: "), text.indexOf("\nprogram: "));
        const TSessionFile::TContents c = read(text);
        ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
        EXPECT_EQ(c.header.echoQuery, on);
    }
    EXPECT_FALSE(TSessionFile::headerText(header(TSessionFile::TLink::tcp)).contains("echo:"));
    const TSessionFile::TContents old = read(session(events()));
    EXPECT_FALSE(old.header.echoQuery);
    EXPECT_EQ(old.header.pollMs, 0);
    EXPECT_EQ(old.header.timeoutMs, 0);
}

// The window's poll interval and reply time-out travel too: the replay's
// reply watchdog judges by them, as the recording window's did.
TEST(SessionFileTest, ThePollAndTheTimeOutTravelInTheHeader)
{
    TSessionFile::THeader h = header();
    h.pollMs = 60;
    h.timeoutMs = 200;
    const QByteArray text = TSessionFile::headerText(h) + TSessionFile::endLine(0);
    EXPECT_LT(text.indexOf("\npoll: 60 *"), text.indexOf("\nprogram: "));
    const TSessionFile::TContents c = read(text);
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    EXPECT_EQ(c.header.pollMs, 60);
    EXPECT_EQ(c.header.timeoutMs, 200);
}

TEST(SessionFileTest, DamageStopsTheReadingAtItsLine)
{
    const QByteArray good = session(events());
    const int headerLines = static_cast<int>(TSessionFile::headerText(header()).count('\n'));
    const int third = headerLines + 3; // the line of the third event
    struct Case {
        const char* what;
        QByteArray text;
        std::size_t eventsKept;
        int stopLine;
        const char* reasonHas;
    };
    QByteArray flipped = good;
    flipped[lineOf(good, third) + 12] = flipped[lineOf(good, third) + 12] ^ 0x01; // a byte of the hex
    QByteArray swappedTime = good;
    swappedTime.replace("1002 sent", "1003 sent"); // a digit changed, check left as it was
    const Case cases[] = {
        {"cut in the middle of a line", good.left(lineOf(good, third) + 10), 2, third, "incompleta"},
        {"cut between two lines", good.left(lineOf(good, third)), 2, third, "sem a marca de fim"},
        {"a flipped byte", flipped, 2, third, "danificada"},
        {"a changed time", swappedTime, 2, third, "danificada"},
    };
    const std::vector<TSessionFile::TEvent> all = events();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TSessionFile::TContents r = read(c.text);
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_FALSE(r.ended);
        EXPECT_EQ(r.events, std::vector(all.begin(), all.begin() + static_cast<long>(c.eventsKept)));
        EXPECT_EQ(r.stopLine, c.stopLine);
        EXPECT_TRUE(r.stopReason.contains(QString::fromUtf8(c.reasonHas))) << r.stopReason.toStdString();
        EXPECT_TRUE(TSessionFile::stopText(r).contains(QStringLiteral("linha %1").arg(c.stopLine)));
    }
}

TEST(SessionFileTest, RefusesWhatItCannotRead)
{
    QByteArray future = session(events());
    future.replace("R47SESSION 1\n", "R47SESSION 2\n");
    QByteArray damagedHeader = session(events());
    damagedHeader.replace("link: tcp", "link: tcq");
    QByteArray farFuture = session(events());
    farFuture.replace("R47SESSION 1\n", "R47SESSION 99999999999999999999\n");
    QByteArray noVersion = session(events());
    noVersion.replace("R47SESSION 1\n", "R47SESSION 0\n");
    QByteArray wordVersion = session(events());
    wordVersion.replace("R47SESSION 1\n", "R47SESSION 1b\n");
    const struct {
        QByteArray text;
        const char* errorHas;
    } cases[] = {
        {QByteArray(), "vazio"},
        {future, "versão 2"},
        // Too many digits to read is still a newer version, not a missing one.
        {farFuture, "A gravação usa a versão 99999999999999999999 do formato; este programa lê até a versão 1."},
        {noVersion, "não diz a versão"},
        {wordVersion, "não diz a versão"},
        {QByteArray("unit,first,count\n1,32100,14\n"), "não é uma gravação"},
        {damagedHeader, "cabeçalho"},
        {session(events()).left(30), "cabeçalho"},
    };
    for (const auto& c : cases) {
        const TSessionFile::TContents r = read(c.text);
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorHas))) << r.error.toStdString();
        EXPECT_TRUE(r.events.empty());
    }
}

TEST(SessionFileTest, AnEndLineThatCountsOtherwiseIsNotTheEnd)
{
    QByteArray text = session(events(), false) + TSessionFile::endLine(events().size() + 1);
    const TSessionFile::TContents r = read(text);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(r.events.size(), events().size());
    EXPECT_TRUE(r.stopReason.contains(QStringLiteral("marca de fim"))) << r.stopReason.toStdString();
}

// The example the README gives of the format is a session this reader takes whole.
TEST(SessionFileTest, TheReadmeExampleIsAValidSession)
{
    QFile readme(QStringLiteral(R47_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QByteArray text = readme.readAll();
    const qsizetype from = text.indexOf("```\nR47SESSION ");
    ASSERT_GE(from, 0);
    const qsizetype to = text.indexOf("```", from + 4);
    const TSessionFile::TContents c = read(text.mid(from + 4, to - from - 4));
    EXPECT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    EXPECT_TRUE(c.ended) << c.stopReason.toStdString();
    EXPECT_EQ(c.events.size(), 4u);
}

// A line, a file or a number of events beyond the reader's bounds stops the
// reading at that line, as damage does: what came before is kept and replayed.
TEST(SessionFileTest, BoundsStopTheReadingAtTheirLine)
{
    const int headerLines = static_cast<int>(TSessionFile::headerText(header()).count('\n'));
    std::vector<TSessionFile::TEvent> list = events();
    // A TCP read of 40 bytes: a line of some 130 characters.
    list.insert(list.begin() + 2, {1000, TFrameKind::received, std::vector<std::uint8_t>(40, 0xA5)});
    const QByteArray text = session(list);
    const qint64 upToThird = lineOf(text, headerLines + 3);

    TSessionFile::TLimits shortLines;
    shortLines.maxLineLength = 100;
    TSessionFile::TLimits fewEvents;
    fewEvents.maxEvents = 4;
    TSessionFile::TLimits fewBytes;
    fewBytes.maxBytes = upToThird + 20; // ends inside the third event's line
    const struct {
        const char* what;
        TSessionFile::TLimits limits;
        std::size_t eventsKept;
        int stopLine;
        std::string reason;
    } cases[] = {
        {"a line too long", shortLines, 2, headerLines + 3,
         "linha longa demais (mais de 100 caracteres), não é uma linha de gravação"},
        {"too many events", fewEvents, 4, headerLines + 5,
         "a gravação passa do limite de 4 eventos; o resto não foi lido"},
        {"too many bytes", fewBytes, 2, headerLines + 3,
         "o arquivo passa do limite de " + std::to_string(upToThird + 20) +
             " bytes de uma gravação; o resto não foi lido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TSessionFile::TContents r = read(text, c.limits);
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_FALSE(r.ended);
        EXPECT_EQ(r.events, std::vector(list.begin(), list.begin() + static_cast<long>(c.eventsKept)));
        EXPECT_EQ(r.stopLine, c.stopLine);
        EXPECT_EQ(r.stopReason.toStdString(), c.reason);
        EXPECT_EQ(TSessionFile::stopText(r),
                  QStringLiteral("Gravação lida até a linha %1: %2.").arg(c.stopLine).arg(r.stopReason));
    }
    // Within the bounds the same file reads whole.
    EXPECT_TRUE(read(text).ended);
}

// A path that names a pipe or a device is refused at once, by what it is:
// nobody writes into the pipe, and /dev/zero would never end.
TEST(SessionFileTest, APipeOrADeviceIsRefusedAtOnce)
{
    QTemporaryDir dir;
    TUnwrittenFifo fifo(dir.filePath(QStringLiteral("sessao.r47s")));
    ASSERT_TRUE(fifo.made());
    const std::pair<QString, const char*> cases[] = {
        {fifo.path(), "é um pipe"},
        {QStringLiteral("/dev/zero"), "é um dispositivo de caracteres"},
    };
    for (const auto& [path, kind] : cases) {
        const TSessionFile::TContents c = TSessionFile::read(path);
        EXPECT_EQ(c.error, QStringLiteral("Não foi possível abrir o arquivo %1: não é um arquivo comum (%2).")
                               .arg(path, QString::fromUtf8(kind)));
        EXPECT_TRUE(c.events.empty());
    }
    EXPECT_FALSE(fifo.heldAReader());
}

// A recording followed by a line of gigabytes (a hole in a sparse file) or by
// megabytes of hex with no line end: the reading stops at that line, having
// held no more than a line's limit of it. The reader runs in a child whose
// address space cannot hold the file, so one that gathers it whole fails
// there instead of filling this machine's memory.
TEST(SessionFileTest, AHugeLineStopsTheReadingAtItWithBoundedMemory)
{
    QTemporaryDir dir;
    const int headerLines = static_cast<int>(TSessionFile::headerText(header()).count('\n'));
    const QByteArray start = session({events()[0], events()[1]}, false);
    const QString sparse = dir.filePath(QStringLiteral("sparse.r47s"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(start);
    }
    ASSERT_EQ(::truncate(QFile::encodeName(sparse).constData(), 4ll * 1024 * 1024 * 1024), 0);
    const QString hex = dir.filePath(QStringLiteral("hex.r47s"));
    {
        QFile f(hex);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(start);
        f.write("2002 received");
        const QByteArray piece = QByteArray(" 01").repeated(64 * 1024);
        for (int i = 0; i < 32; ++i) // 6 MiB on one line
            f.write(piece);
        f.write(" *0000\n");
        f.write(TSessionFile::endLine(3));
    }
    for (const QString& path : {sparse, hex}) {
        SCOPED_TRACE(path.toStdString());
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            // What the process maps now, and room for the reading's own needs.
            long pages = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose(statm);
            }
            const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                               64ull * 1024 * 1024;
            const rlimit limit{cap, cap};
            if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(3);
            const TSessionFile::TContents c = TSessionFile::read(path);
            const QByteArray out = QByteArray::number(c.stopLine) + '|' + QByteArray::number(c.events.size()) + '|' +
                                   c.stopReason.toUtf8() + '|' + c.error.toUtf8();
            [[maybe_unused]] const ssize_t n = ::write(report[1], out.constData(), static_cast<size_t>(out.size()));
            ::_exit(0);
        }
        ::close(report[1]);
        // A child stuck on a lock its parent's other threads held at the fork
        // is ended, and the test fails, rather than waited for without end.
        int status = 0;
        pid_t ended = 0;
        for (int tries = 0; tries < 1200 && ended == 0; ++tries) {
            ended = ::waitpid(child, &status, WNOHANG);
            if (ended == 0)
                ::usleep(50 * 1000);
        }
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ended = ::waitpid(child, &status, 0);
        }
        ASSERT_EQ(ended, child);
        QByteArray out;
        char buffer[512];
        for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, n);
        ::close(report[0]);
        ASSERT_TRUE(WIFEXITED(status)) << "the reader died: it took more memory than a line's worth";
        ASSERT_EQ(WEXITSTATUS(status), 0);
        const QList<QByteArray> fields = out.split('|');
        ASSERT_EQ(fields.size(), 4) << out.toStdString();
        EXPECT_EQ(fields[0].toInt(), headerLines + 3);
        EXPECT_EQ(fields[1].toInt(), 2);
        EXPECT_EQ(fields[2].toStdString(),
                  "linha longa demais (mais de 16384 caracteres), não é uma linha de gravação");
        EXPECT_TRUE(fields[3].isEmpty()) << fields[3].toStdString();
    }
}
