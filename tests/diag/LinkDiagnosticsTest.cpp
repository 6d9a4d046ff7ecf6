// The link diagnostics fed with what the window sees: each pattern of a failing
// link as a sequence of frame events or failures, and the finding it must give.
#include "DiagTestSupport.h"
#include "common/FrameBytes.h"
#include "diag/LinkDiagnostics.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace frames;

namespace {
using F = TLinkDiagnostics::TFinding;
using diagtest::readLive;

// 'times' polls, each the request and then what 'answer' hears for it.
using Answer = std::vector<TFrameEvent> (*)();
void polls(TLinkDiagnostics& d, int times, Answer answer, TFraming framing = TFraming::rtu)
{
    for (int i = 0; i < times; ++i) {
        d.frame(sent(framing == TFraming::ascii ? ascii("01 03 7D 65 00 32") : readLive, framing));
        for (const TFrameEvent& e : answer())
            d.frame(e);
    }
}
} // namespace

TEST(LinkDiagnostics, NamesWhatCameBackInsteadOfTheReplies)
{
    struct Case {
        const char* name;
        Answer answer;
        TFraming framing;
        F finding;
        const char* summaryWords;
        const char* checkWords;
    };
    const Case cases[] = {
        {"silence", [] { return std::vector{noReply()}; }, TFraming::rtu, F::silence, "Nenhuma resposta da unidade 1",
         "A e B"},
        {"silence on ascii", [] { return std::vector{noReply()}; }, TFraming::ascii, F::silence,
         "Nenhuma resposta da unidade 1", "em Modbus ASCII, como o programa"},
        {"echo", [] { return std::vector{heard(readLive)}; }, TFraming::rtu, F::echo, "eco", "supressão de eco"},
        {"echo, then silence", [] { return std::vector{heard(readLive), noReply()}; }, TFraming::rtu, F::echo, "eco",
         "supressão de eco"},
        {"another unit", [] { return std::vector{heard(readReply(2, 50)), noReply()}; }, TFraming::rtu, F::otherUnit,
         "Responde a unidade 2, não a unidade 1", "endereço Modbus do controlador para 1"},
        {"bad CRC", [] { return std::vector{heard(spoiled(readReply(1, 50)))}; }, TFraming::rtu, F::badCheck,
         "CRC inválido", "paridade"},
        {"bad LRC", [] { return std::vector{heard(ascii("01 03 02 00 07", false), TFraming::ascii)}; },
         TFraming::ascii, F::badCheck, "LRC inválido", "paridade"},
        {"garbage", [] { return std::vector{heard(bytes("FF 7F 3F 00 FE"))}; }, TFraming::rtu, F::garbled,
         "não formam quadro", "taxa de transmissão"},
        {"ascii on rtu", [] { return std::vector{heard(ascii("01 03 02 00 07"))}; }, TFraming::rtu, F::asciiOnRtu,
         "ASCII num enlace RTU", "controlador em Modbus RTU"},
        {"rtu on ascii", [] { return std::vector{heard(rtu("01 03 02 00 07"), TFraming::ascii)}; }, TFraming::ascii,
         F::rtuOnAscii, "RTU num enlace ASCII", "Modbus ASCII"},
        {"only exceptions", [] { return std::vector{heard(rtu("01 83 02"))}; }, TFraming::rtu, F::refused,
         "exceção 02", "registros"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkDiagnostics d(1, false);
        d.linkOpened();
        // One bad poll is a glitch; as many as the window needs to call the
        // controller silent is a finding.
        polls(d, TLinkDiagnostics::failuresBeforeFinding - 1, c.answer, c.framing);
        EXPECT_FALSE(d.fault()) << d.summary().toStdString();
        polls(d, 1, c.answer, c.framing);
        // What a request heard may still grow until the next request leaves.
        d.frame(sent(c.framing == TFraming::ascii ? ascii("01 03 7D 65 00 32") : readLive, c.framing));
        EXPECT_EQ(d.finding(), c.finding) << d.summary().toStdString();
        EXPECT_TRUE(d.fault());
        EXPECT_TRUE(d.summary().contains(QString::fromUtf8(c.summaryWords))) << d.summary().toStdString();
        EXPECT_TRUE(d.checks().join(u'\n').contains(QString::fromUtf8(c.checkWords)))
            << d.checks().join(u'\n').toStdString();
        EXPECT_FALSE(d.explanation().isEmpty());

        // A valid reply puts it right.
        polls(d, 1, [] { return std::vector{heard(readReply(1, 50))}; });
        EXPECT_EQ(d.finding(), F::ok);
        EXPECT_FALSE(d.fault());
    }
}

TEST(LinkDiagnostics, CountsSinceTheLinkOpened)
{
    TLinkDiagnostics d(1, true);
    d.linkOpened();
    polls(d, 5, [] { return std::vector{heard(readReply(1, 50))}; });
    d.linkOpened(); // opened again: the counters start over
    polls(d, 4, [] { return std::vector{heard(readReply(1, 50))}; });
    polls(d, 2, [] { return std::vector{noReply()}; });
    // A reply split over two TCP reads is one reply.
    polls(d, 1, [] {
        const Bytes r = readReply(1, 50);
        return std::vector{heard(Bytes(r.begin(), r.begin() + 30)), heard(Bytes(r.begin() + 30, r.end()))};
    });
    const TLinkDiagnostics::TCounters& c = d.counters();
    EXPECT_EQ(c.requests, 7u);
    EXPECT_EQ(c.replies, 5u);
    EXPECT_EQ(c.timeouts, 2u);
    EXPECT_EQ(d.finding(), F::ok) << d.summary().toStdString();
}

// Every request ends in exactly one outcome, whatever the link heard for it
// and in whatever order the time-out came, so the counters add up to the
// requests; a reply after its request's time-out is late, not a reply.
TEST(LinkDiagnostics, EveryRequestHasOneOutcomeAndTheCountersAddUp)
{
    using C = TLinkDiagnostics::TCounters;
    struct Case {
        const char* name;
        std::vector<TFrameEvent> (*answer)();
        C expected; // for 4 polls
    };
    const Case cases[] = {
        {"valid replies", [] { return std::vector{heard(readReply(1, 50))}; }, {4, 4, 0, 0, 0, 0, 0, 0}},
        {"exception 01 on TCP, no time-out after it",
         [] { return std::vector{heard(rtu("01 83 01"))}; }, {4, 0, 4, 0, 0, 0, 0, 0}},
        {"exception 01, then the serial link's time-out", [] { return std::vector{heard(rtu("01 83 01")), noReply()}; },
         {4, 0, 4, 0, 0, 0, 0, 0}},
        {"bad CRC, then the TCP link's time-out", [] { return std::vector{heard(spoiled(readReply(1, 50))), noReply()}; },
         {4, 0, 0, 0, 4, 0, 0, 0}},
        {"bad CRC, then the valid reply", [] { return std::vector{heard(join(spoiled(readReply(1, 50)), readReply(1, 50)))}; },
         {4, 4, 0, 0, 0, 0, 0, 0}},
        {"another unit, then the time-out", [] { return std::vector{heard(readReply(2, 50)), noReply()}; },
         {4, 0, 0, 0, 0, 4, 0, 0}},
        {"another unit, then ours", [] { return std::vector{heard(readReply(2, 50)), heard(readReply(1, 50))}; },
         {4, 4, 0, 0, 0, 0, 0, 0}},
        {"silence", [] { return std::vector{noReply()}; }, {4, 0, 0, 0, 0, 0, 4, 0}},
        {"time-out, then the reply late", [] { return std::vector{noReply(), heard(readReply(1, 50))}; },
         {4, 0, 0, 0, 0, 0, 4, 4}},
        {"a late write acknowledgment, then the read's reply",
         [] { return std::vector{heard(rtu("01 10 4E 89 00 41")), heard(readReply(1, 50))}; }, {4, 4, 0, 0, 0, 0, 0, 4}},
        {"a late reply of another block, then the time-out",
         [] { return std::vector{heard(readReply(1, 13)), noReply()}; }, {4, 0, 0, 0, 0, 0, 4, 4}},
        {"two replies to one request", [] { return std::vector{heard(join(readReply(1, 50), readReply(1, 50)))}; },
         {4, 4, 0, 0, 0, 0, 0, 4}},
        {"echo only", [] { return std::vector{heard(readLive), noReply()}; }, {4, 0, 0, 4, 0, 0, 0, 0}},
        {"a frame cut short", [] { return std::vector{heard(Bytes(10, 0x01)), noReply()}; }, {4, 0, 0, 4, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkDiagnostics d(1, true);
        d.linkOpened();
        polls(d, 4, c.answer);
        const C& n = d.counters();
        EXPECT_EQ(n.requests, c.expected.requests);
        EXPECT_EQ(n.replies, c.expected.replies);
        EXPECT_EQ(n.exceptions, c.expected.exceptions);
        EXPECT_EQ(n.invalid, c.expected.invalid);
        EXPECT_EQ(n.crcErrors, c.expected.crcErrors);
        EXPECT_EQ(n.otherUnit, c.expected.otherUnit);
        EXPECT_EQ(n.timeouts, c.expected.timeouts);
        EXPECT_EQ(n.late, c.expected.late);
        EXPECT_EQ(n.requests, n.replies + n.exceptions + n.invalid + n.crcErrors + n.otherUnit + n.timeouts +
                                  (d.waiting() ? 1u : 0u));
    }
}

// The replies all come after their time-out: the controller answers, but the
// values never move, and the finding says so instead of "normal".
TEST(LinkDiagnostics, RepliesThatComeAfterTheirTimeOutAreLate)
{
    TLinkDiagnostics d(1, true);
    d.linkOpened();
    polls(d, 1, [] { return std::vector{heard(readReply(1, 50))}; });
    EXPECT_EQ(d.finding(), F::ok);
    polls(d, TLinkDiagnostics::failuresBeforeFinding, [] { return std::vector{noReply(), heard(readReply(1, 50))}; });
    EXPECT_EQ(d.finding(), F::late) << d.summary().toStdString();
    EXPECT_TRUE(d.summary().contains(QStringLiteral("atrasadas"))) << d.summary().toStdString();
    EXPECT_EQ(d.counters().replies, 1u);
    EXPECT_EQ(d.counters().late, 3u);
}

// A controller that answers each poll with an exception answers: the finding
// names the exception and never says both that the link is good and that
// nothing comes.
TEST(LinkDiagnostics, ExceptionsAreRepliesAndTheRefusalIsNamedWithoutCallingTheLinkGood)
{
    TLinkDiagnostics d(1, true);
    d.linkOpened();
    for (int i = 0; i < 6; ++i) {
        polls(d, 1, [] { return std::vector{heard(rtu("01 83 01"))}; });
        if (i + 1 >= TLinkDiagnostics::failuresBeforeFinding) {
            EXPECT_EQ(d.finding(), F::refused) << i;
            d.valuesOld(true); // the window's watchdog agrees at the same count
        }
    }
    EXPECT_EQ(d.finding(), F::refused);
    EXPECT_TRUE(d.summary().contains(QStringLiteral("exceção 01"))) << d.summary().toStdString();
    EXPECT_FALSE(d.checks().join(u'\n').contains(QStringLiteral("está boa"))) << d.checks().join(u'\n').toStdString();
    EXPECT_EQ(d.counters().exceptions, 6u);
    EXPECT_EQ(d.counters().timeouts, 0u);
}

// The window's watchdog may call the values old before three requests failed
// (polls that could not even leave while the line was held): from then on the
// diagnostics give a fault too, never "normal".
TEST(LinkDiagnostics, ValuesOldNeverLeaveTheLinkCalledGood)
{
    TLinkDiagnostics d(1, true);
    d.linkOpened();
    polls(d, 2, [] { return std::vector{heard(readReply(1, 50))}; });
    polls(d, 1, [] { return std::vector{noReply()}; });
    EXPECT_EQ(d.finding(), F::ok);
    d.valuesOld(true);
    EXPECT_EQ(d.finding(), F::silence);
    EXPECT_TRUE(d.fault());
    polls(d, 1, [] { return std::vector{heard(readReply(1, 50))}; });
    EXPECT_TRUE(d.fault()) << "still old until the window says the values are live";
    d.valuesOld(false);
    EXPECT_EQ(d.finding(), F::ok);
}

// An echo before the reply works only on a link set up to take the reply
// after it; otherwise it is named, with its remedy offered on a serial link.
TEST(LinkDiagnostics, AnEchoBeforeTheReplyIsGoodOnlyWhenTheLinkExpectsIt)
{
    struct Case {
        const char* name;
        bool tcp;
        bool echoExpected;
        std::vector<TFrameEvent> (*answer)();
        F finding;
        bool offersSetting;
    };
    const auto burst = [] { return std::vector{heard(join(readLive, readReply(1, 50)))}; };
    const auto apart = [] { return std::vector{heard(readLive), heard(readReply(1, 50))}; };
    const Case cases[] = {
        {"serial, setting on, one burst", false, true, burst, F::ok, false},
        {"serial, setting on, reply 30 ms later", false, true, apart, F::ok, false},
        {"serial, setting off, one burst", false, false, burst, F::echoBeforeReply, true},
        {"serial, setting off, reply 30 ms later", false, false, apart, F::echoBeforeReply, true},
        {"TCP gateway on an echoing line", true, true, burst, F::ok, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkDiagnostics d(1, c.tcp);
        d.setEchoExpected(c.echoExpected);
        d.linkOpened();
        polls(d, TLinkDiagnostics::failuresBeforeFinding, c.answer);
        EXPECT_EQ(d.finding(), c.finding) << d.summary().toStdString();
        EXPECT_EQ(d.offersEchoSetting(), c.offersSetting);
        if (c.finding == F::ok) {
            EXPECT_EQ(d.counters().replies, 3u);
            continue;
        }
        EXPECT_EQ(d.counters().replies, 0u);
        EXPECT_EQ(d.counters().invalid, 3u);
        EXPECT_TRUE(d.summary().contains(QStringLiteral("eco antes da resposta"))) << d.summary().toStdString();
        EXPECT_TRUE(d.checks().join(u'\n').contains(QStringLiteral("Ligue \"Echo Query Before Reply\"")))
            << d.checks().join(u'\n').toStdString();
    }
}

TEST(LinkDiagnostics, SaysWhyTheLinkWouldNotOpenOrWasClosed)
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyFake"));
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString ownGroup = TLinkDiagnostics::deviceGroup(device);
    ASSERT_FALSE(ownGroup.isEmpty());

    struct Case {
        TLinkFailure failure;
        F finding;
        QString summaryWords;
        QString checkWords;
    };
    using K = TLinkFailure::TKind;
    const Case cases[] = {
        {{K::portOpen, QStringLiteral("/dev/ttyUSB7"), ENOENT, {}, {}}, F::portMissing,
         QStringLiteral("/dev/ttyUSB7 não existe"), QStringLiteral("ls /dev/ttyUSB*")},
        {{K::portOpen, QStringLiteral("/dev/ttyUSB7"), EBUSY, {}, {}}, F::portBusy, QStringLiteral("em uso por outro programa"),
         QStringLiteral("fuser -v /dev/ttyUSB7")},
        {{K::portOpen, device, EACCES, {}, {}}, F::permissionDenied, QStringLiteral("Sem permissão"),
         QStringLiteral("sudo adduser $USER %1").arg(ownGroup)},
        {{K::portOpen, QStringLiteral("/dev/ttyUSB7"), EIO, QStringLiteral("Input/output error"), {}}, F::portError,
         QStringLiteral("não pode ser aberta"), QStringLiteral("adaptador")},
        {{K::connectRefused, QStringLiteral("127.0.0.1:502"), 0, {}, {}}, F::connectionRefused,
         QStringLiteral("recusada por 127.0.0.1:502"), QStringLiteral("porta do gateway")},
        {{K::connectTimeout, QStringLiteral("10.0.0.9:502"), 0, {}, {}}, F::connectionTimeout, QStringLiteral("a tempo"),
         QStringLiteral("ping 10.0.0.9")},
        {{K::peerClosed, QStringLiteral("127.0.0.1:502"), 0, QStringLiteral("closed"), {}}, F::peerClosed,
         QStringLiteral("encerrou a conexão"), QStringLiteral("Outro cliente")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summaryWords.toStdString());
        TLinkDiagnostics d;
        d.failed(c.failure);
        EXPECT_EQ(d.finding(), c.finding);
        EXPECT_TRUE(d.summary().contains(c.summaryWords)) << d.summary().toStdString();
        EXPECT_TRUE(d.checks().join(u'\n').contains(c.checkWords)) << d.checks().join(u'\n').toStdString();
    }

    // Opened again, the failure is past; closed on purpose, nothing is wrong.
    TLinkDiagnostics d;
    d.failed(cases[0].failure);
    d.linkOpened();
    EXPECT_FALSE(d.fault());
    polls(d, 3, [] { return std::vector{noReply()}; });
    EXPECT_EQ(d.finding(), F::silence);
    d.linkClosed();
    EXPECT_FALSE(d.fault());
}

// The gateway speaks raw Modbus RTU over TCP: a refused connection is not
// sent looking for a Modbus TCP service, which would not understand our frames.
TEST(LinkDiagnostics, ARefusedGatewayIsAskedForRtuOverTcp)
{
    TLinkDiagnostics d(1, true);
    d.failed({TLinkFailure::TKind::connectRefused, QStringLiteral("127.0.0.1:4001"), 0, {}, {}});
    const QString checks = d.checks().join(u'\n');
    EXPECT_TRUE(checks.contains(QStringLiteral("Modbus RTU sobre TCP"))) << checks.toStdString();
    EXPECT_FALSE(checks.contains(QStringLiteral("serviço Modbus TCP"))) << checks.toStdString();
}
