// The TCP link's requests: one at a time on the wire, each in its turn; a read
// that no valid block answers in time is reported once, one that is answered is
// not; closing forgets them.
#include "link/TcpControllerLink.h"
#include "link/TcpFrames.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {
struct TcpControllerLinkTest : ::testing::Test {
    QTcpServer server;
    QTcpSocket socket;
    TTcpReplyAssembler replies{1};
    std::unique_ptr<TTcpControllerLink> link;
    int failed = 0;

    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(socket.waitForConnected(5000));
        link = std::make_unique<TTcpControllerLink>(&socket, replies, 1);
        link->setTimeoutMs(60);
        link->onReadFailed = [this](std::uint8_t) { ++failed; };
    }
};
} // namespace

TEST_F(TcpControllerLinkTest, UnansweredReadsFailAfterTheTimeOutAndAnsweredOnesDoNot)
{
    link->readHoldingRegisters(32501, 13);
    link->readHoldingRegisters(32101, 50);
    EXPECT_EQ(link->pendingReads(), 2u);
    QTest::qWait(20);
    EXPECT_EQ(failed, 0); // not before its time
    link->readAnswered(); // the first came back
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed == 1; }, 2000));
    QTest::qWait(150);
    EXPECT_EQ(failed, 1); // the second only, once
    EXPECT_EQ(link->pendingReads(), 0u);

    // Reads forgotten when the link closes are never reported.
    link->readHoldingRegisters(32101, 50);
    link->forgetPendingWrites();
    QTest::qWait(150);
    EXPECT_EQ(failed, 1);
}

TEST_F(TcpControllerLinkTest, ReadsWhileClosedAreNeitherSentNorTimed)
{
    socket.abort();
    link->readHoldingRegisters(32101, 50);
    EXPECT_EQ(link->pendingReads(), 0u);
    QTest::qWait(120);
    EXPECT_EQ(failed, 0);
}

// A raw RTU gateway puts every byte on its serial line: a request leaves only
// when the one before it has its reply or its time-out, in the order made.
TEST_F(TcpControllerLinkTest, RequestsLeaveOneAtATimeInTheirOrder)
{
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    QByteArray heard;
    QObject::connect(peer, &QTcpSocket::readyRead, [&] { heard += peer->readAll(); });
    std::vector<TWritePurpose> confirmed;
    link->onWriteConfirmed = [&](TWritePurpose p) { confirmed.push_back(p); };
    const auto frame = [](const std::vector<std::uint8_t>& f) {
        return QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<qsizetype>(f.size()));
    };
    const QByteArray mark = frame(TTcpFrames::writeSingleRegister(1, 20106, 200));
    const QByteArray read = frame(TTcpFrames::readHoldingRegisters(1, 32101, 50));
    const QByteArray key = frame(TTcpFrames::writeSingleRegister(1, 20108, 3));

    link->setTimeoutMs(300);
    link->writeSingleRegister(20106, 200, TWritePurpose::maintenance);
    link->readHoldingRegisters(32101, 50);
    link->writeSingleRegister(20108, 3, TWritePurpose::key);
    EXPECT_EQ(link->pendingWrites(), 2u);
    EXPECT_EQ(link->pendingReads(), 1u);
    QTest::qWait(100);
    EXPECT_EQ(heard, mark) << "the read waits for the mark's reply";

    // The mark's echo answers it: the read leaves, and nothing after it.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        const QByteArray echo = socket.readAll();
        link->replyArrived(TTcpReply{static_cast<std::uint8_t>(echo.at(1)), 0, false, 0, {}});
    });
    peer->write(mark);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == mark.size() + read.size(); }, 2000));
    EXPECT_EQ(confirmed, std::vector<TWritePurpose>{TWritePurpose::maintenance});
    QTest::qWait(100);
    EXPECT_EQ(heard, mark + read);

    // The read is not answered: after its time-out the key leaves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed == 1; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard == mark + read + key; }, 2000));
    EXPECT_EQ(link->pendingWrites(), 1u);
    EXPECT_EQ(link->pendingReads(), 0u);
}

// An exception answers the read in flight: it fails at once with its code,
// and the next request leaves without waiting for a time-out.
TEST_F(TcpControllerLinkTest, AnExceptionEndsTheReadInFlight)
{
    std::vector<std::uint8_t> codes;
    link->onReadFailed = [&](std::uint8_t code) { codes.push_back(code); };
    link->setTimeoutMs(5000);
    link->readHoldingRegisters(32101, 50);
    link->readHoldingRegisters(32501, 13);
    link->replyArrived(TTcpReply{0x83, 0x01, false, 0, {}});
    EXPECT_EQ(codes, std::vector<std::uint8_t>{1});
    EXPECT_TRUE(link->requestInFlight()) << "the second read left";
    EXPECT_EQ(link->pendingReads(), 1u);
}

// After a time-out nothing leaves until the gateway has been quiet for the
// late-reply window: a reply that comes meanwhile is late, and it starts the
// quiet over; then the next request goes.
TEST_F(TcpControllerLinkTest, ATimeOutHoldsTheLineUntilTheGatewayIsQuiet)
{
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    int requestsHeard = 0;
    QObject::connect(peer, &QTcpSocket::readyRead, [&] {
        requestsHeard += static_cast<int>(peer->readAll().size() / 8);
    });
    link->setTimeoutMs(100); // the window: 300 ms of quiet
    link->readHoldingRegisters(32101, 50);
    link->readHoldingRegisters(32101, 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed == 1; }, 2000));
    EXPECT_TRUE(link->holdingForLateReply());
    EXPECT_FALSE(link->requestInFlight());
    EXPECT_EQ(replies.outstanding(), 0u) << "the timed-out read answers nothing now";
    QTest::qWait(200);
    link->bytesArrived(); // the late reply: quiet again from here
    QTest::qWait(200);
    EXPECT_TRUE(link->holdingForLateReply());
    EXPECT_FALSE(link->requestInFlight());
    EXPECT_EQ(requestsHeard, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->requestInFlight(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsHeard == 2; }, 2000));
}

// Only a request of the timed-out one's shape could take its late reply for
// its own: a read after a write's time-out (a command line's read-back) leaves
// at once, the same write waits for the quiet.
TEST_F(TcpControllerLinkTest, ARequestOfAnotherShapeIsNotHeldBack)
{
    link->setTimeoutMs(100);
    std::vector<std::uint16_t> block{1, 2, 3};
    link->writeMultipleRegisters(32201, block, TWritePurpose::parameters);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->holdingForLateReply(); }, 2000));
    link->readHoldingRegisters(32201, 3);
    EXPECT_TRUE(link->requestInFlight()) << "a read cannot be answered by the write's late acknowledgment";
    link->readAnswered();
    link->writeMultipleRegisters(32201, block, TWritePurpose::parameters);
    EXPECT_FALSE(link->requestInFlight()) << "the same write waits";
    EXPECT_EQ(link->pendingWrites(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->requestInFlight(); }, 2000));
}

// While a timed-out read's answer may still come, an exception to a read names
// no block: it may be that read's, and the read in flight goes on waiting.
TEST_F(TcpControllerLinkTest, AnExceptionThatMayBeLateDoesNotRefuseTheReadInFlight)
{
    std::vector<std::uint8_t> codes;
    link->onReadFailed = [&](std::uint8_t code) { codes.push_back(code); };
    link->setTimeoutMs(100);
    link->readHoldingRegisters(32101, 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->holdingForLateReply(); }, 2000));
    link->readHoldingRegisters(32501, 13); // another block: not held back
    ASSERT_TRUE(link->requestInFlight());
    link->replyArrived(TTcpReply{0x83, 0x02, false, 0, {}});
    EXPECT_EQ(codes, std::vector<std::uint8_t>{0}) << "only the time-out";
    EXPECT_TRUE(link->requestInFlight());
}

// Behind a gateway on a bus: a time-out holds back only the timed-out unit's
// requests of that shape. Another unit's read of the same block leaves at
// once, and its replies do not start the held unit's quiet over.
TEST_F(TcpControllerLinkTest, ATimeOutHoldsOnlyItsOwnUnitsRequests)
{
    std::vector<std::pair<std::uint8_t, TLinkOutcome::TKind>> outcomes;
    link->onReadDone = [&](std::uint8_t unit, std::uint16_t, std::uint16_t, const TLinkOutcome& o) {
        outcomes.emplace_back(unit, o.kind);
    };
    link->setTimeoutMs(300); // the window: 900 ms of quiet
    link->readHoldingRegisters(2, 32101, 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->holdingForLateReply(); }, 2000));
    link->readHoldingRegisters(2, 32101, 50);
    // Unit 7 is asked and answers five times over 500 ms of unit 2's window.
    for (int i = 0; i < 5; ++i) {
        link->readHoldingRegisters(7, 32101, 50);
        EXPECT_TRUE(link->requestInFlight()) << "unit 7's read goes ahead of unit 2's held one";
        EXPECT_EQ(link->pendingReads(2), 1u);
        QTest::qWait(100);
        link->bytesArrived();
        TTcpReply block;
        block.unit = 7;
        block.function = 3;
        block.isReadBlock = true;
        block.firstRegister = 32101;
        block.words.assign(50, 7);
        link->readAnswered(block);
    }
    ASSERT_EQ(outcomes.size(), 6u);
    for (std::size_t i = 1; i < outcomes.size(); ++i)
        EXPECT_EQ(outcomes[i], std::make_pair(std::uint8_t{7}, TLinkOutcome::TKind::answered)) << i;
    EXPECT_FALSE(link->requestInFlight());
    // The window ends 900 ms after the time-out, some 400 ms from here; had
    // unit 7's bytes started it over, 900 ms from here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->requestInFlight(); }, 700));
    EXPECT_EQ(link->pendingReads(2), 1u);
}

// A reply is the answer of the request in flight only from its unit and with
// what was asked: another unit's echo is foreign, an echo of another value is
// no acknowledgment.
TEST_F(TcpControllerLinkTest, AWriteIsConfirmedOnlyByItsOwnUnitsEchoOfWhatWasWritten)
{
    std::vector<TLinkOutcome> outcomes;
    link->onWriteDone = [&](std::uint8_t, TWritePurpose, const TLinkOutcome& o) { outcomes.push_back(o); };
    link->setTimeoutMs(150);
    TTcpReply echo;
    echo.function = 6;
    echo.isWriteEcho = true;
    echo.echoRegister = 20108;
    echo.echoValue = 3;

    link->writeSingleRegister(7, 20108, 3, TWritePurpose::key);
    echo.unit = 5;
    link->replyArrived(echo);
    EXPECT_TRUE(link->requestInFlight()) << "another unit's echo answers nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 1; }, 2000));
    EXPECT_EQ(outcomes[0].kind, TLinkOutcome::TKind::foreign);
    EXPECT_EQ(outcomes[0].heardUnit, 5);

    link->writeSingleRegister(7, 20108, 4, TWritePurpose::key); // held: same unit and shape
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->requestInFlight(); }, 2000));
    echo.unit = 7;
    link->replyArrived(echo); // the value 3, not 4
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].kind, TLinkOutcome::TKind::invalid);

    link->writeSingleRegister(7, 20109, 3, TWritePurpose::key);
    ASSERT_TRUE(link->requestInFlight());
    echo.echoRegister = 20109;
    link->replyArrived(echo);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[2].kind, TLinkOutcome::TKind::answered);
}
