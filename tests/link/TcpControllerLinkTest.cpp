// The TCP link's reply time-out for reads: a read that no valid block answers
// in time is reported once; one that is answered is not; closing forgets them.
#include "link/TcpControllerLink.h"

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
        link->onReadFailed = [this] { ++failed; };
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
