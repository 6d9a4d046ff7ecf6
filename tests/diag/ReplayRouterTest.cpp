// Recorded events handed back to the window as the live links would: over
// TCP as they were, over the serial line paired into one outcome per request.
#include "diag/ReplayRouter.h"

#include "common/FrameBytes.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// What the window was asked to do, one line per call.
class Calls : public TReplayTarget {
public:
    QStringList log;
    void tcpReadRequested(std::uint16_t first, std::uint16_t count) override
    {
        log << QStringLiteral("read %1 %2").arg(first).arg(count);
    }
    void tcpBytesArrived(const std::vector<std::uint8_t>& bytes) override
    {
        log << QStringLiteral("bytes %1").arg(bytes.size());
    }
    void serialReadAnswered(std::uint16_t first, const std::vector<std::uint16_t>& words) override
    {
        QStringList w;
        for (auto v : words)
            w << QString::number(v, 16);
        log << QStringLiteral("answered %1 %2").arg(first).arg(w.join(u','));
    }
    void serialReadFailed(std::uint16_t first, std::uint16_t count, std::uint8_t exceptionCode) override
    {
        log << (exceptionCode == 0 ? QStringLiteral("failed %1 %2").arg(first).arg(count)
                                   : QStringLiteral("refused %1 %2 %3").arg(first).arg(count).arg(exceptionCode));
    }
    void tcpReplyMissed(std::uint8_t exceptionCode) override
    {
        log << (exceptionCode == 0 ? QStringLiteral("missed") : QStringLiteral("refused %1").arg(exceptionCode));
    }
};

// 01 03 7D 64 00 02: read 32100 x 2, and its reply 12 34 56 78.
const char* readTwo = "01 03 7D 64 00 02 9D B8";
const char* replyTwo = "01 03 04 12 34 56 78 81 07";
} // namespace

TEST(ReplayRouterTest, TcpEventsGoInAsTheyWere)
{
    TReplayRouter router(TSessionFile::TLink::tcp, TFraming::rtu, 1);
    Calls calls;
    const TSessionFile::TEvent list[] = {
        {0, TFrameKind::sent, frames::bytes(readTwo)},
        {5, TFrameKind::received, frames::bytes("01 03 04 12")}, // part of a reply: handed on, reassembled by the window
        {6, TFrameKind::received, frames::bytes("34 56 78 81 07")},
        {10, TFrameKind::sent, frames::bytes("01 06 4E 8C 00 05 9F 0A")}, // a key write
        {15, TFrameKind::sent, frames::bytes(readTwo)},
        {1010, TFrameKind::noReply, {}}, // the write's time-out: not the poll's
        {1015, TFrameKind::noReply, {}}, // the read's
        {1020, TFrameKind::noReply, {}}, // nothing was waiting: taken as a read's all the same
    };
    for (const auto& e : list)
        router.route(e, calls);
    EXPECT_EQ(calls.log, (QStringList{"read 32100 2", "bytes 4", "bytes 5", "read 32100 2", "missed", "missed"}));
}

TEST(ReplayRouterTest, SerialRepliesArePairedWithTheirRequest)
{
    const struct {
        const char* what;
        std::vector<TSessionFile::TEvent> events;
        QStringList expected;
    } cases[] = {
        {"a valid reply", {{0, TFrameKind::sent, frames::bytes(readTwo)}, {1, TFrameKind::received, frames::bytes(replyTwo)}},
         {"answered 32100 1234,5678"}},
        {"a flipped byte", {{0, TFrameKind::sent, frames::bytes(readTwo)}, {1, TFrameKind::received, frames::bytes("01 03 04 12 34 56 79 81 07")}},
         {"failed 32100 2"}},
        // Refused, with its code, as the serial client hands on an exception.
        {"an exception", {{0, TFrameKind::sent, frames::bytes(readTwo)}, {1, TFrameKind::received, frames::bytes("01 83 02 C0 F1")}},
         {"refused 32100 2 2"}},
        {"a reply after the time-out",
         {{0, TFrameKind::sent, frames::bytes(readTwo)}, {900, TFrameKind::noReply, {}},
          {1400, TFrameKind::received, frames::bytes(replyTwo)}},
         {"failed 32100 2"}},
        {"no reply", {{0, TFrameKind::sent, frames::bytes(readTwo)}, {900, TFrameKind::noReply, {}}}, {"failed 32100 2"}},
        {"another unit, then ours",
         {{0, TFrameKind::sent, frames::bytes(readTwo)},
          {1, TFrameKind::received, frames::bytes("02 03 04 12 34 56 78 B2 07")},
          {2, TFrameKind::received, frames::bytes(replyTwo)}},
         {"answered 32100 1234,5678"}},
        {"a reply nobody asked for", {{1, TFrameKind::received, frames::bytes(replyTwo)}}, {}},
        {"a write's time-out", {{0, TFrameKind::sent, frames::bytes("01 06 4E 8C 00 05 9F 0A")}, {9, TFrameKind::noReply, {}}}, {}},
    };
    for (const auto& c : cases) {
        TReplayRouter router(TSessionFile::TLink::serial, TFraming::rtu, 1);
        Calls calls;
        for (const auto& e : c.events)
            router.route(e, calls);
        EXPECT_EQ(calls.log, c.expected) << c.what;
    }
}

TEST(ReplayRouterTest, SerialAsciiFramesArePairedTheSameWay)
{
    const auto text = [](const char* t) { return std::vector<std::uint8_t>(t, t + std::strlen(t)); };
    TReplayRouter router(TSessionFile::TLink::serial, TFraming::ascii, 1);
    Calls calls;
    router.route({0, TFrameKind::sent, text(":01037D64000219\r\n")}, calls);
    router.route({40, TFrameKind::received, text(":01030412345678E4\r\n")}, calls);
    router.route({1000, TFrameKind::sent, text(":01037D64000219\r\n")}, calls);
    router.route({1040, TFrameKind::received, text(":01030412345678E5\r\n")}, calls); // a wrong LRC
    EXPECT_EQ(calls.log, (QStringList{"answered 32100 1234,5678", "failed 32100 2"}));
}

// The live TCP link ends a read at its exception and reports the refusal, and
// a reply after a read's time-out answers nothing: the replay does the same.
TEST(ReplayRouterTest, TcpExceptionsRefuseTheirReadAndLateRepliesAnswerNothing)
{
    TReplayRouter router(TSessionFile::TLink::tcp, TFraming::rtu, 1);
    Calls calls;
    const TSessionFile::TEvent list[] = {
        {0, TFrameKind::sent, frames::bytes(readTwo)},
        {5, TFrameKind::received, frames::rtu("01 83 01")}, // refused
        {1000, TFrameKind::sent, frames::bytes(readTwo)},
        {2000, TFrameKind::noReply, {}},
        {2500, TFrameKind::received, frames::bytes(replyTwo)}, // late
        {5500, TFrameKind::sent, frames::bytes(readTwo)},
        {6500, TFrameKind::noReply, {}},
    };
    for (const auto& e : list)
        router.route(e, calls);
    EXPECT_EQ(calls.log, (QStringList{"read 32100 2", "bytes 5", "refused 1", "read 32100 2", "missed", "bytes 9",
                                      "read 32100 2", "missed"}));
}

// Our request heard back on the serial line: passed over when the master was
// set up for the echo (the reply after it counts), a failed request when not.
TEST(ReplayRouterTest, SerialEchoFollowsTheRecordedSetting)
{
    const TSessionFile::TEvent list[] = {
        {0, TFrameKind::sent, frames::bytes(readTwo)},
        {3, TFrameKind::received, frames::bytes(readTwo)},
        {40, TFrameKind::received, frames::bytes(replyTwo)},
    };
    for (const bool echoQuery : {true, false}) {
        SCOPED_TRACE(echoQuery);
        TReplayRouter router(TSessionFile::TLink::serial, TFraming::rtu, 1, echoQuery);
        Calls calls;
        for (const auto& e : list)
            router.route(e, calls);
        EXPECT_EQ(calls.log, QStringList{echoQuery ? QStringLiteral("answered 32100 1234,5678")
                                                   : QStringLiteral("failed 32100 2")});
    }
}
