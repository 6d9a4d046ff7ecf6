// The traffic monitor's rows, by table: each function asked and answered,
// exceptions, broken checks in both framings, frames cut short, several
// frames in one TCP read and bytes left over.
#include "DiagTestSupport.h"
#include "common/FrameBytes.h"
#include "diag/FrameDescription.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace frames;

namespace {
using Cat = TFrameDescription::TCategory;

// One expected monitor row, compared column by column as UTF-8 text; an empty string means the
// column must be blank.
struct Row {
    const char* unit;
    const char* function;
    const char* registers;
    const char* meaning;
    Cat category;
};

// The request "01 10 4E E9 00 41 82 ..." writing 65 words at 20201.
Bytes writeParameters()
{
    // The header is unit 1, function 0x10, start 0x4EE9 = 20201, count 0x41 = 65 and byte count
    // 0x82 = 130, which is two bytes for each of the 65 words.
    QString hex = QStringLiteral("01 10 4E E9 00 41 82");
    // Each word is 00 followed by i in two hex digits, so the words run 0 to 64 (i = 64 gives "00
    // 40"). The loop count must match the header's count and byte count.
    for (int i = 0; i < 65; ++i)
        hex += QStringLiteral(" 00 %1").arg(i, 2, 16, QLatin1Char('0'));
    // rtu appends the two CRC bytes, as the hex expected in ShowsLocalTimeDirectionAndHex shows
    // ("8C 15" after the six given bytes).
    return rtu(hex.toLatin1().constData());
}

using diagtest::readLive;
// Function 6 echoes its request, so these same bytes serve both as the write and as its confirmed
// reply.
const Bytes writeMaintenance = rtu("01 06 4E 8A 00 C8"); // 20106 = 200
} // namespace

// A reply carries no start address, so its register column comes from the request passed in; with
// no request (the ASCII cases) that column is blank.
TEST(FrameDescription, DescribesEveryFrameOfAnEvent)
{
    struct Case {
        const char* name;
        Bytes request; // sent before the event; empty: none known
        TFrameEvent event;
        std::vector<Row> rows;
    };
    const Bytes parameters = writeParameters();
    // 50 words make the "resposta 100 bytes" meaning used by several cases.
    const Bytes reply50 = readReply(1, 50);
    // In the last case, the 8-byte write reply, the 5-byte exception from unit 2 and the 4 loose
    // bytes give three rows whose bytes together cover the whole read. The exception takes its 03
    // range from the read request.
    const Case cases[] = {
        {"read request", {}, sent(readLive), {{"1", "03", "32101–32150", "leitura 32101 × 50", Cat::request}}},
        {"read reply", readLive, heard(reply50), {{"1", "03", "32101–32150", "resposta 100 bytes", Cat::reply}}},
        {"single write", {}, sent(writeMaintenance), {{"1", "06", "20106", "escrita 20106 = 200", Cat::request}}},
        // A function 6 reply repeats the request: it is the reply, not an echo.
        {"single write reply", writeMaintenance, heard(writeMaintenance),
         {{"1", "06", "20106", "escrita confirmada 20106 = 200", Cat::reply}}},
        {"block write", {}, sent(parameters), {{"1", "16", "20201–20265", "escrita 20201 × 65", Cat::request}}},
        {"block write reply", parameters, heard(rtu("01 10 4E E9 00 41")),
         {{"1", "16", "20201–20265", "escrita confirmada 20201 × 65", Cat::reply}}},
        {"exception", readLive, heard(rtu("01 83 02")),
         {{"1", "03 exc.", "32101–32150", "exceção 02: endereço inválido", Cat::error}}},
        {"exception to a write", writeMaintenance, heard(rtu("01 86 03")),
         {{"1", "06 exc.", "20106", "exceção 03: valor inválido", Cat::error}}},
        {"bad CRC", readLive, heard(spoiled(reply50)), {{"1", "03", "32101–32150", "CRC inválido", Cat::error}}},
        {"bad LRC", {}, heard(ascii("01 03 02 00 07", false), TFraming::ascii),
         {{"1", "03", "", "LRC inválido", Cat::error}}},
        {"ascii reply", {}, heard(ascii("01 03 02 00 07"), TFraming::ascii),
         {{"1", "03", "", "resposta 2 bytes", Cat::reply}}},
        {"no reply", readLive, noReply(), {{"", "03", "32101–32150", "sem resposta", Cat::error}}},
        {"cut short", readLive, heard(Bytes(reply50.begin(), reply50.begin() + 40)),
         {{"1", "03", "32101–32150", "quadro incompleto (40 bytes)", Cat::reply}}},
        {"noise", readLive, heard(bytes("FF 00 FF")), {{"", "", "32101–32150", "bytes sem quadro", Cat::error}}},
        {"ascii on rtu", readLive, heard(ascii("01 03 02 00 07")),
         {{"", "", "32101–32150", "texto ASCII num enlace RTU", Cat::error}}},
        {"rtu on ascii", {}, heard(rtu("01 03 02 00 07"), TFraming::ascii),
         {{"", "", "", "bytes binários num enlace ASCII", Cat::error}}},
        // On a shared line another unit's reply is not ours, however well formed.
        {"another unit's reply", readLive, heard(readReply(2, 50)),
         {{"2", "03", "32101–32150", "resposta de outra unidade (resposta 100 bytes)", Cat::error}}},
        {"another unit's echo of a write", writeMaintenance, heard(rtu("03 06 4E 8A 00 C8")),
         {{"3", "06", "20106", "resposta de outra unidade (escrita confirmada 20106 = 200)", Cat::error}}},
        {"echo, then the reply", readLive, heard(join(readLive, reply50)),
         {{"1", "03", "32101–32150", "eco do pedido", Cat::error},
          {"1", "03", "32101–32150", "resposta 100 bytes", Cat::reply}}},
        {"several frames in one read, and bytes over", readLive,
         heard(join(join(rtu("01 06 4E 8A 00 C8"), rtu("02 83 02")), bytes("01 03 64 00"))),
         {{"1", "06", "20106", "escrita confirmada 20106 = 200", Cat::reply},
          {"2", "03 exc.", "32101–32150", "resposta de outra unidade (exceção 02: endereço inválido)", Cat::error},
          {"1", "03", "32101–32150", "quadro incompleto (4 bytes)", Cat::reply}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty request gives a default TRequest, so describe knows of no request; otherwise
        // requestOf derives one from the event that sent those bytes.
        const TFrameDescription::TRequest request =
            c.request.empty() ? TFrameDescription::TRequest{} : TFrameDescription::requestOf(sent(c.request));
        const std::vector<TFrameDescription> rows = TFrameDescription::describe(c.event, request);
        // ASSERT rather than EXPECT, so the loop below never indexes past the end of c.rows when
        // the counts differ.
        ASSERT_EQ(rows.size(), c.rows.size());
        // Summing each row's bytes and comparing the total with the event shows the rows split the
        // read with no byte lost or repeated.
        std::size_t bytesShown = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].unit(), QString::fromUtf8(c.rows[i].unit));
            EXPECT_EQ(rows[i].function(), QString::fromUtf8(c.rows[i].function));
            EXPECT_EQ(rows[i].registers(), QString::fromUtf8(c.rows[i].registers));
            EXPECT_EQ(rows[i].meaning(), QString::fromUtf8(c.rows[i].meaning));
            EXPECT_EQ(rows[i].category(), c.rows[i].category);
            bytesShown += rows[i].bytes().size();
        }
        // Every byte of the event is in exactly one row.
        EXPECT_EQ(bytesShown, c.event.bytes.size());
    }
}

TEST(FrameDescription, ShowsLocalTimeDirectionAndHex)
{
    // Built in local time, so the expected "13:05:07.089" holds in any time zone; 89 ms must print
    // zero-padded as "089".
    const qint64 ms = QDateTime(QDate(2026, 3, 4), QTime(13, 5, 7, 89)).toMSecsSinceEpoch();
    TFrameEvent e = sent(rtu("01 03 7E F5 00 0D"));
    e.timeMs = ms;
    const TFrameDescription row = TFrameDescription::describe(e, {}).front();
    EXPECT_EQ(row.timeText(), QStringLiteral("13:05:07.089"));
    EXPECT_EQ(row.direction(), QStringLiteral("→"));
    // The last two bytes are the CRC that rtu appended.
    EXPECT_EQ(row.hex(), QStringLiteral("01 03 7E F5 00 0D 8C 15"));
    // A request has no response time; the bytes come last, whole.
    EXPECT_EQ(row.line(), QStringLiteral("13:05:07.089\t→\t1\t03\t32501–32513\t\tleitura 32501 × 13\t01 03 7E F5 00 0D 8C 15"));
    // A heard exception is shown with the incoming arrow.
    EXPECT_EQ(TFrameDescription::describe(heard(rtu("01 83 02")), {}).front().direction(), QStringLiteral("←"));
}

TEST(FrameDescription, NamesEachStandardException)
{
    // 0x42 is not in the named set, so it checks the fallback name; only the listed codes are
    // covered.
    const std::pair<std::uint8_t, const char*> names[] = {
        {1, "função inválida"}, {2, "endereço inválido"}, {3, "valor inválido"}, {4, "falha no controlador"},
        {6, "controlador ocupado"}, {11, "o dispositivo atrás do gateway não respondeu"}, {0x42, "exceção desconhecida"},
    };
    // int(code) makes a failure print the code as a number instead of a raw character.
    for (const auto& [code, name] : names)
        EXPECT_EQ(TFrameDescription::exceptionName(code), QString::fromUtf8(name)) << int(code);
}

TEST(FrameDescription, ATcpReplySplitOverTwoReadsIsWholeInTheSecond)
{
    const Bytes reply = readReply(1, 50);
    const TFrameDescription::TRequest request = TFrameDescription::requestOf(sent(readLive));
    // carry keeps the bytes of an unfinished frame between describe calls, so the second read is
    // parsed after the first read's 60 bytes.
    Bytes carry;
    const auto first = TFrameDescription::describe(heard(Bytes(reply.begin(), reply.begin() + 60)), request, &carry);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].meaning(), QStringLiteral("quadro incompleto (60 bytes)"));
    const auto second = TFrameDescription::describe(heard(Bytes(reply.begin() + 60, reply.end())), request, &carry);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].meaning(), QStringLiteral("resposta 100 bytes"));
    // The completed row holds the whole reply, not just the bytes of the second read, and the
    // carry is used up.
    EXPECT_EQ(second[0].bytes(), reply);
    EXPECT_TRUE(carry.empty());
}

// The response time is counted from the request to the bytes heard, or to the
// time-out; a request has none, nor does a row heard before any request.
TEST(FrameDescription, ResponseTimeIsCountedFromTheRequest)
{
    TFrameEvent request = sent(readLive);
    // Each case below measures its time from this 1'000'000 ms.
    request.timeMs = 1'000'000;
    const TFrameDescription::TRequest asked = TFrameDescription::requestOf(request);
    struct Case {
        const char* name;
        TFrameEvent event;
        qint64 atMs;
        bool asked;
        QString elapsed;
    };
    // The elapsed text is the event time minus the request time: 1'000'087 − 1'000'000 gives "87"
    // and 1'001'000 gives "1000". The request itself, and a reply with no request given, yield an
    // empty string.
    const Case cases[] = {
        {"the request itself", sent(readLive), 1'000'000, true, QString()},
        {"its reply", heard(readReply(1, 50)), 1'000'087, true, QStringLiteral("87")},
        {"its time-out", noReply(), 1'001'000, true, QStringLiteral("1000")},
        {"bytes with no request seen", heard(readReply(1, 50)), 1'000'087, false, QString()},
    };
    // Taken by copy so that timeMs can be set on each case's event.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        c.event.timeMs = c.atMs;
        const TFrameDescription row =
            TFrameDescription::describe(c.event, c.asked ? asked : TFrameDescription::TRequest{}).front();
        EXPECT_EQ(row.column(TFrameDescription::elapsedColumn), c.elapsed);
    }
}

// The words of a reply that answers its read, with the register of the first;
// nothing for replies that do not (wrong size, exception, another unit, a write).
TEST(FrameDescription, GivesTheWordsOfAReplyThatAnswersItsRead)
{
    // The first register and the count of expected words come from this request.
    const TFrameDescription::TRequest live = TFrameDescription::requestOf(sent(readLive));
    std::uint16_t first = 0;
    const std::vector<std::uint16_t> words = TFrameDescription::describe(heard(readReply(1, 50)), live).front().readWords(&first);
    ASSERT_EQ(words.size(), 50u);
    // first is filled from the request's start address.
    EXPECT_EQ(first, 32101);
    // The words checked here are 0 and 49, the values readReply is expected to give for the first
    // and last word.
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[49], 49);

    // Each event fails the read in a different way: a block of 13 words instead of 50, an
    // exception, unit 2, or 10 bytes that never finish a frame.
    const std::pair<const char*, TFrameEvent> none[] = {
        {"another size", heard(readReply(1, 13))},
        {"an exception", heard(rtu("01 83 02"))},
        {"another unit", heard(readReply(2, 50))},
        {"cut short", heard(Bytes(10, 0x01))},
    };
    for (const auto& [name, event] : none)
        EXPECT_TRUE(TFrameDescription::describe(event, live).front().readWords(&first).empty()) << name;
    // A function 6 confirmation to a write request is a valid reply but carries no read words.
    const TFrameDescription::TRequest write = TFrameDescription::requestOf(sent(writeMaintenance));
    EXPECT_TRUE(TFrameDescription::describe(heard(writeMaintenance), write).front().readWords(&first).empty());
}
