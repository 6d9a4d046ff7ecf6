#include "link/GatewayConnection.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {
constexpr int waitMs = 5000;

// A gateway on loopback and the connection to it, with what the connection reported.
struct GatewayConnectionTest : ::testing::Test {
    QTcpServer server;
    std::unique_ptr<TGatewayConnection> gateway;
    QTcpSocket* peer = nullptr;
    int opened = 0;
    int closed = 0;
    std::vector<TLinkFailure> failures;
    QStringList messages;
    QByteArray received;
    int batches = 0;
    bool markerRan = false;
    int firstBatchAfterMarker = 0;

    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        makeConnection(server.serverPort());
    }
    void makeConnection(quint16 port)
    {
        gateway = std::make_unique<TGatewayConnection>(QStringLiteral("127.0.0.1"), port);
        gateway->onConnected = [this] { ++opened; };
        gateway->onClosed = [this] { ++closed; };
        gateway->onBytes = [this](const std::uint8_t* bytes, std::size_t size) {
            received.append(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
            ++batches;
            // Something else the event loop has to do, posted while the first batch is handled.
            if (batches == 1)
                QMetaObject::invokeMethod(qApp, [this] { markerRan = true; }, Qt::QueuedConnection);
            if (markerRan && firstBatchAfterMarker == 0)
                firstBatchAfterMarker = batches;
        };
        gateway->onFailure = [this](const TLinkFailure& f, const QString& message) {
            failures.push_back(f);
            messages.append(message);
        };
    }
    void connectToGateway()
    {
        const int before = opened;
        gateway->connectOrGiveUp();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened == before + 1 && server.hasPendingConnections(); }, waitMs));
        peer = server.nextPendingConnection();
    }
};
} // namespace

TEST_F(GatewayConnectionTest, ClosingOnPurposeIsNotReported)
{
    connectToGateway();
    gateway->closeOnPurpose();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, waitMs));
    QTest::qWait(50);
    EXPECT_TRUE(failures.empty());
}

TEST_F(GatewayConnectionTest, TheGatewayClosingIsReportedOnceWithItsAddress)
{
    connectToGateway();
    peer->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, waitMs));
    QTest::qWait(50);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(failures[0].kind, TLinkFailure::TKind::peerClosed);
    const QString where = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    EXPECT_EQ(failures[0].where, where);
    EXPECT_EQ(messages[0], QStringLiteral("O gateway %1 encerrou a conexão (conexão encerrada ou reiniciada pelo outro "
                                          "lado).")
                               .arg(where));

    // Connected again and closed by the program: nothing more is reported.
    connectToGateway();
    gateway->closeOnPurpose();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed == 2; }, waitMs));
    QTest::qWait(50);
    EXPECT_EQ(failures.size(), 1u);
}

// A gateway that resets the connection (restarted, or cut by a firewall) is
// reported in the window's language, as a close is.
TEST_F(GatewayConnectionTest, AResetIsReportedInPortuguese)
{
    connectToGateway();
    // No lingering: the close sends a reset instead of an orderly end.
    const linger hard{1, 0};
    ASSERT_EQ(::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    peer->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, waitMs));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].kind, TLinkFailure::TKind::peerClosed);
    EXPECT_EQ(failures[0].detail, QStringLiteral("conexão encerrada ou reiniciada pelo outro lado"));
    EXPECT_EQ(messages[0], QStringLiteral("O gateway 127.0.0.1:%1 encerrou a conexão (conexão encerrada ou reiniciada "
                                          "pelo outro lado).")
                               .arg(server.serverPort()));
}

TEST_F(GatewayConnectionTest, TheWindowClosingItIsNotReported)
{
    connectToGateway();
    gateway->abortOnPurpose();
    EXPECT_EQ(closed, 1);
    QTest::qWait(50);
    EXPECT_TRUE(failures.empty());
}

TEST_F(GatewayConnectionTest, NobodyListeningIsReportedAsRefused)
{
    // A port held by a socket that does not listen: connections to it are
    // refused, and no other test can start listening on it meanwhile.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const quint16 port = ntohs(address.sin_port);
    makeConnection(port);
    gateway->connectOrGiveUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, waitMs));
    EXPECT_EQ(failures[0].kind, TLinkFailure::TKind::connectRefused);
    EXPECT_EQ(messages[0], QStringLiteral("Falha na conexão com 127.0.0.1:%1: conexão recusada").arg(port));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(closed, 0);
    ::close(holder);
}

TEST_F(GatewayConnectionTest, AFloodArrivesWholeAndInOrderWithoutHoldingTheEventLoop)
{
    connectToGateway();
    QByteArray flood(64 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < flood.size(); ++i)
        flood[i] = static_cast<char>(i * 7 + i / 251);
    peer->write(flood);
    ASSERT_TRUE(peer->waitForBytesWritten(waitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == flood.size(); }, waitMs)) << received.size();
    EXPECT_EQ(received, flood);
    // One batch per turn of the event loop: what was posted during the first
    // batch runs before the third, however much is waiting.
    EXPECT_GE(batches, 16);
    EXPECT_GE(firstBatchAfterMarker, 2);
    EXPECT_LE(firstBatchAfterMarker, 3);
}

TEST_F(GatewayConnectionTest, NothingIsCalledAfterShutDown)
{
    connectToGateway();
    peer->close();
    gateway->shutDown();
    QTest::qWait(100);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(failures.empty());
}
