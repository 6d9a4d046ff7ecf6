// The link diagnostics fed with what the window sees: each pattern of a failing
// link as a sequence of frame events or failures, and the finding it must give.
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
const Bytes readLive = rtu("01 03 7D 65 00 32");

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
    polls(d, 1, [] { return std::vector{heard(rtu("01 83 02"))}; });
    // A reply split over two TCP reads is one reply; a damaged frame is a CRC error.
    polls(d, 1, [] {
        const Bytes r = readReply(1, 50);
        return std::vector{heard(Bytes(r.begin(), r.begin() + 30)), heard(Bytes(r.begin() + 30, r.end()))};
    });
    polls(d, 1, [] { return std::vector{heard(spoiled(readReply(1, 50))), noReply()}; });
    const TLinkDiagnostics::TCounters& c = d.counters();
    EXPECT_EQ(c.requests, 9u);
    EXPECT_EQ(c.replies, 5u);
    EXPECT_EQ(c.timeouts, 3u);
    EXPECT_EQ(c.crcErrors, 1u);
    EXPECT_EQ(c.exceptions, 1u);
    EXPECT_EQ(d.finding(), F::ok) << d.summary().toStdString();
}

TEST(LinkDiagnostics, AnEchoFollowedByTheReplyIsAWorkingLink)
{
    TLinkDiagnostics d;
    d.linkOpened();
    polls(d, 5, [] { return std::vector{heard(join(readLive, readReply(1, 50)))}; });
    EXPECT_EQ(d.finding(), F::ok);
    EXPECT_EQ(d.counters().replies, 5u);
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
        {{K::portOpen, QStringLiteral("/dev/ttyUSB7"), ENOENT, {}}, F::portMissing,
         QStringLiteral("/dev/ttyUSB7 não existe"), QStringLiteral("ls /dev/ttyUSB*")},
        {{K::portOpen, QStringLiteral("/dev/ttyUSB7"), EBUSY, {}}, F::portBusy, QStringLiteral("em uso por outro programa"),
         QStringLiteral("fuser -v /dev/ttyUSB7")},
        {{K::portOpen, device, EACCES, {}}, F::permissionDenied, QStringLiteral("Sem permissão"),
         QStringLiteral("sudo adduser $USER %1").arg(ownGroup)},
        {{K::portOpen, QStringLiteral("/dev/ttyUSB7"), EIO, QStringLiteral("Input/output error")}, F::portError,
         QStringLiteral("não pode ser aberta"), QStringLiteral("adaptador")},
        {{K::connectRefused, QStringLiteral("127.0.0.1:502"), 0, {}}, F::connectionRefused,
         QStringLiteral("recusada por 127.0.0.1:502"), QStringLiteral("porta do gateway")},
        {{K::connectTimeout, QStringLiteral("10.0.0.9:502"), 0, {}}, F::connectionTimeout, QStringLiteral("a tempo"),
         QStringLiteral("ping 10.0.0.9")},
        {{K::peerClosed, QStringLiteral("127.0.0.1:502"), 0, QStringLiteral("closed")}, F::peerClosed,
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
