// The session file: what is written reads back the same; a file cut short,
// a damaged line, a future version or an empty file is read up to the
// damage (or refused) with the line and the reason.
#include "diag/SessionFile.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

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

TSessionFile::TContents read(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return TSessionFile::read(buffer);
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
    const struct {
        QByteArray text;
        const char* errorHas;
    } cases[] = {
        {QByteArray(), "vazio"},
        {future, "versão 2"},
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
    QFile readme(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../README.md"));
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
