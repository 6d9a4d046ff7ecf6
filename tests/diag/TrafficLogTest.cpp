// The monitor's log: bounded with the dropped rows counted, filtered by kind,
// and the same rows as text for the clipboard and a file.
#include "DiagTestSupport.h"
#include "common/FrameBytes.h"
#include "diag/TrafficLog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace frames;

namespace {
using diagtest::readLive;

// One poll: the request, then its reply, an exception or nothing.
void poll(TTrafficLog& log, int outcome)
{
    // Each call adds exactly two rows, the request first; outcome 0 follows it with a 50-register
    // reply from unit 1, 1 with the exception frame "01 83 02", and any other value with a
    // time-out.
    log.append(sent(readLive));
    if (outcome == 0)
        log.append(heard(readReply(1, 50)));
    else if (outcome == 1)
        log.append(heard(rtu("01 83 02")));
    else
        log.append(noReply());
}
} // namespace

TEST(TrafficLog, KeepsTheNewestRowsAndCountsTheOthers)
{
    TTrafficLog log(10);
    // Eight polls make 16 rows against a bound of 10, so the 6 oldest go: serials 0 to 5 are
    // dropped, 6 to 15 are kept, and the end serial is 16.
    for (int i = 0; i < 8; ++i)
        poll(log, 0);
    EXPECT_EQ(log.size(), 10u);
    EXPECT_EQ(log.dropped(), 6u);
    // Serials keep counting across drops, so here the first kept serial equals the dropped count.
    EXPECT_EQ(log.firstSerial(), 6u);
    EXPECT_EQ(log.endSerial(), 16u);
    // The oldest kept is a request (rows 6, 8... are requests).
    EXPECT_EQ(log.at(log.firstSerial()).kind(), TFrameKind::sent);
    // The newest row is the last poll's reply. Fifty registers of two bytes each give the 100
    // bytes named.
    EXPECT_EQ(log.at(log.endSerial() - 1).meaning(), QStringLiteral("resposta 100 bytes"));

    // Memory follows the rows, not the frames ever seen.
    const std::size_t held = log.heldBytes();
    for (int i = 0; i < 100; ++i)
        poll(log, 0);
    EXPECT_EQ(log.heldBytes(), held);

    // Clearing also resets the dropped count and the held bytes. It leaves an empty serial range,
    // not a missing one.
    log.clear();
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(log.dropped(), 0u);
    EXPECT_EQ(log.heldBytes(), 0u);
    EXPECT_EQ(log.firstSerial(), log.endSerial());
}

TEST(TrafficLog, FiltersByKindInTextAndFile)
{
    TTrafficLog log;
    // Three polls give six rows: a request with a reply, a request with an exception, and a
    // request with a time-out.
    poll(log, 0);
    poll(log, 1);
    poll(log, 2);
    struct Case {
        TTrafficLog::TFilter filter;
        QStringList meanings;
    };
    // The expected meanings are listed in log order for each filter. The errors filter takes both
    // the exception and the time-out, and the requests filter takes each of the three requests.
    const Case cases[] = {
        {TTrafficLog::TFilter::all,
         {"leitura 32101 × 50", "resposta 100 bytes", "leitura 32101 × 50", "exceção 02: endereço inválido",
          "leitura 32101 × 50", "sem resposta"}},
        {TTrafficLog::TFilter::requests, {"leitura 32101 × 50", "leitura 32101 × 50", "leitura 32101 × 50"}},
        {TTrafficLog::TFilter::replies, {"resposta 100 bytes"}},
        {TTrafficLog::TFilter::errors, {"exceção 02: endereço inválido", "sem resposta"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.filter));
        const QString text = log.text(c.filter);
        QStringList lines = text.split(u'\n');
        // Since every line ends with a line feed, the split leaves one trailing empty string. It
        // is taken off before the lines are counted.
        ASSERT_EQ(lines.takeLast(), QString()); // each line ends with a line feed
        ASSERT_EQ(lines.size(), c.meanings.size()) << text.toStdString();
        for (int i = 0; i < lines.size(); ++i) {
            // Each row is one line of tab-separated columns, and the meaning sits at its own
            // column index.
            const QStringList columns = lines[i].split(u'\t');
            ASSERT_EQ(columns.size(), TFrameDescription::columnCount);
            EXPECT_EQ(columns[TFrameDescription::meaningColumn], c.meanings[i]);
        }
        const QString path = dir.filePath(QStringLiteral("trafego.txt"));
        QString error;
        // The same path is written for every filter. The file must match the clipboard text byte
        // for byte once it is read back as UTF-8.
        ASSERT_TRUE(log.saveText(path, c.filter, &error)) << error.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), text);
    }
    QString error;
    // A folder that does not exist makes the save fail, and the error comes back in words rather
    // than as a code.
    EXPECT_FALSE(log.saveText(dir.filePath(QStringLiteral("no/such/folder/x.txt")), TTrafficLog::TFilter::all, &error));
    EXPECT_EQ(error, QStringLiteral("arquivo ou pasta inexistente"));
}

TEST(TrafficLog, RepliesNameTheRegistersOfTheRequestBeforeThem)
{
    TTrafficLog log;
    // Register 0x7EF5 is 32501 and 0x000D is 13 registers. That gives the range 32501–32513 shown
    // for the reply that follows.
    log.append(sent(rtu("01 03 7E F5 00 0D")));
    log.append(heard(readReply(1, 13)));
    log.append(sent(readLive));
    log.append(noReply());
    // Nothing was dropped, so serials start at 0. The time-out at serial 3 is also named with its
    // request's registers.
    EXPECT_EQ(log.at(1).registers(), QStringLiteral("32501–32513"));
    EXPECT_EQ(log.at(3).registers(), QStringLiteral("32101–32150"));
}

// A reply that comes when none is due (after its request's time-out, or after
// the reply that answered it) is marked late and counts as an error; the first
// reply of a request never is, and nothing is marked before a request was seen.
TEST(TrafficLog, RepliesThatAnswerNothingDueAreMarkedLate)
{
    const Bytes reply = readReply(1, 50);
    const QString fresh = QStringLiteral("resposta 100 bytes");
    const QString late = QStringLiteral("resposta atrasada (resposta 100 bytes)");
    struct Case {
        const char* name;
        std::vector<TFrameEvent> events;
        QStringList meanings;
    };
    // In the "released in one read" case, one received chunk holds three frames. Each of them is
    // split out into its own row and marked late.
    const Case cases[] = {
        {"in time", {sent(readLive), heard(reply)}, {"leitura 32101 × 50", fresh}},
        {"after the time-out", {sent(readLive), noReply(), heard(reply)}, {"leitura 32101 × 50", "sem resposta", late}},
        {"held replies released in one read",
         {sent(readLive), noReply(), heard(join(join(reply, reply), rtu("01 83 02")))},
         {"leitura 32101 × 50", "sem resposta", late, late, "resposta atrasada (exceção 02: endereço inválido)"}},
        {"a second reply after the one that answered", {sent(readLive), heard(join(reply, reply))},
         {"leitura 32101 × 50", fresh, late}},
        {"another unit's reply answers nothing of ours", {sent(readLive), heard(readReply(2, 50)), heard(reply)},
         {"leitura 32101 × 50", "resposta de outra unidade (resposta 100 bytes)", fresh}},
        {"a monitor opened mid-poll", {heard(reply)}, {fresh}},
        {"the timed-out read's reply while a read of another block waits",
         {sent(readLive), noReply(), sent(rtu("01 03 7E F5 00 0D")), heard(reply), heard(readReply(1, 13))},
         {"leitura 32101 × 50", "sem resposta", "leitura 32501 × 13", late, "resposta 26 bytes"}},
        {"the next request is due again", {sent(readLive), noReply(), sent(readLive), heard(reply)},
         {"leitura 32101 × 50", "sem resposta", "leitura 32101 × 50", fresh}},
    };
    // Each case starts from a fresh, unbounded log, so serials run from 0 to the event count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTrafficLog log;
        for (const TFrameEvent& e : c.events)
            log.append(e);
        QStringList got;
        for (std::uint64_t s = log.firstSerial(); s < log.endSerial(); ++s)
            got << log.at(s).meaning();
        EXPECT_EQ(got, c.meanings) << got.join(u'|').toStdString();
        // Only rows marked late are checked here. Any of them that is not in the error category
        // fails the case.
        for (std::uint64_t s = log.firstSerial(); s < log.endSerial(); ++s) {
            if (log.at(s).late()) {
                EXPECT_EQ(log.at(s).category(), TFrameDescription::TCategory::error);
            }
        }
    }
}

// A time-out is told when the wait ends, after whatever was heard meanwhile;
// its row goes right under the request it ends, and whoever shows the rows is
// told where it went in.
TEST(TrafficLog, ATimeOutSitsUnderItsRequest)
{
    const Bytes reply = readReply(1, 50);
    struct Case {
        const char* name;
        std::vector<TFrameEvent> events;
        QStringList meanings;
        // These are the serials reported through onInserted. They stay empty when the time-out row
        // simply goes at the end.
        std::vector<std::uint64_t> inserted;
    };
    const Case cases[] = {
        {"nothing heard meanwhile", {sent(readLive), noReply()}, {"leitura 32101 × 50", "sem resposta"}, {}},
        {"noise and another unit's reply meanwhile",
         {sent(readLive), heard(bytes("FF 00 FF")), heard(readReply(2, 50)), noReply()},
         {"leitura 32101 × 50", "sem resposta", "bytes sem quadro", "resposta de outra unidade (resposta 100 bytes)"},
         {1}},
        {"the second request's time-out under the second request",
         {sent(readLive), heard(reply), sent(readLive), heard(bytes("FF")), noReply(), sent(readLive)},
         {"leitura 32101 × 50", "resposta 100 bytes", "leitura 32101 × 50", "sem resposta", "bytes sem quadro",
          "leitura 32101 × 50"},
         {3}},
        {"a time-out with no request seen goes last", {heard(bytes("FF")), noReply()}, {"bytes sem quadro", "sem resposta"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTrafficLog log;
        std::vector<std::uint64_t> inserted;
        // The callback fires only when a row goes in before the end. Whoever shows the rows can
        // then shift what is already shown.
        log.onInserted = [&](std::uint64_t serial) { inserted.push_back(serial); };
        for (const TFrameEvent& e : c.events)
            log.append(e);
        QStringList got;
        for (std::uint64_t s = log.firstSerial(); s < log.endSerial(); ++s)
            got << log.at(s).meaning();
        EXPECT_EQ(got, c.meanings) << got.join(u'|').toStdString();
        EXPECT_EQ(inserted, c.inserted);
    }

    // Past the bound the oldest rows still go, the time-out kept under its request.
    TTrafficLog small(3);
    small.append(sent(readLive));
    small.append(heard(bytes("FF")));
    small.append(heard(bytes("FE")));
    // The time-out goes in at serial 1, giving request, time-out, FF, FE. That is four rows
    // against a bound of 3.
    small.append(noReply());
    ASSERT_EQ(small.size(), 3u);
    // The one row dropped is the request, so the time-out becomes the oldest kept row and FE stays
    // the newest.
    EXPECT_EQ(small.dropped(), 1u);
    EXPECT_EQ(small.at(small.firstSerial()).meaning(), QStringLiteral("sem resposta"));
    EXPECT_EQ(small.at(small.endSerial() - 1).hex(), QStringLiteral("FE"));
}
