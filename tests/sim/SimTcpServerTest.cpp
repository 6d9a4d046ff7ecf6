// The RTU-over-TCP server against a real loopback client.
#include "SimTestFrames.h"
#include "sim/SimController.h"
#include "sim/SimTcpServer.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace simtest;

namespace {

// Upper bound for every wait on the loopback socket; a passing wait returns as soon as its
// condition holds, so the bound only comes into play when a test fails.
constexpr int tcpTimeoutMs = 10000;

// Fixture: a server over `sim` listening on a loopback port and one connected client. Every byte
// the client reads is appended to `received`, and `notifications` counts the readyRead signals
// that delivered them. `reference` never sees the requests, so its answer to the same PDU is the
// expected reply.
class SimTcpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Listening with no port given lets the system pick a free one, which serverPort() reads
        // back for the client.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        server.clock().stop(); // the model stands still unless a test moves it
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(client.waitForConnected(tcpTimeoutMs));
        // The handler only runs while a test spins the event loop, as QTest::qWaitFor and
        // QTest::qWait do, so bytes pile up in `received` only during those waits.
        QObject::connect(&client, &QTcpSocket::readyRead, [this] {
            ++notifications;
            received += client.readAll();
        });
    }

    void send(const Bytes& bytes)
    {
        // flush hands the bytes to the socket at once instead of at the next event-loop turn, so a
        // pause placed between two sends really separates them.
        client.write(qbytes(bytes));
        client.flush();
    }

    // Waits until at least `count` bytes have arrived and returns them all.
    Bytes receive(std::size_t count)
    {
        // A timeout only records a failure; whatever did arrive is still returned, so the caller's
        // comparison shows the partial bytes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<std::size_t>(received.size()) >= count; }, tcpTimeoutMs))
            << "only " << received.size() << " of " << count << " bytes";
        const Bytes out = bytes(received);
        // Clearing after the copy makes the next receive count only later bytes; bytes beyond
        // `count` that were already there are returned here too.
        received.clear();
        return out;
    }

    Bytes expectedReply(std::uint8_t address, const Bytes& pdu)
    {
        // An empty result from `reference` means the request gets no reply, so the expected frame
        // is empty; otherwise the PDU is framed with the reference's own server address and CRC.
        const auto reply = reference.handlePdu(address, pdu);
        return reply ? rtu(reference.serverAddress(), *reply) : Bytes{};
    }

    TSimController sim;
    TSimController reference; // an untouched twin that says what the right answer is
    TSimTcpServer server{sim};
    QTcpSocket client;
    QByteArray received;
    int notifications = 0;
};

TEST_F(SimTcpServerTest, AnswersOneReadWithTheRegisterBlock)
{
    send(rtu(1, readPdu(32101, 50)));
    // 105 bytes: address, function code, byte count, 50 words of 2 bytes each (100), and the 2 CRC
    // bytes.
    const Bytes reply = receive(105);
    EXPECT_EQ(reply, expectedReply(1, readPdu(32101, 50)));
}

TEST_F(SimTcpServerTest, ReassemblesARequestSentInPieces)
{
    // 65 registers make a 136-byte PDU and a 139-byte frame, so `half` is 69 and the cut falls
    // inside the values, before the CRC the server needs to check the frame.
    const Bytes request = rtu(1, writeMultiplePdu(20201, std::vector<std::uint16_t>(65, 0x00DC)));
    const std::size_t half = request.size() / 2;
    send(Bytes(request.begin(), request.begin() + half));
    QTest::qWait(50);
    send(Bytes(request.begin() + half, request.end()));
    // A function-16 reply repeats the start address and count: 0x4EE9 is 20201, then 65, which
    // frames to 8 bytes.
    EXPECT_EQ(receive(8), rtu(1, Bytes{16, 0x4E, 0xE9, 0x00, 65}));
    // Reading register 32265 of `sim` shows that the written value reached the model, not just
    // that a reply came back.
    EXPECT_EQ(sim.reg(32265), 0x00DC);
}

TEST_F(SimTcpServerTest, AnswersTwoRequestsOfOneWriteInOrder)
{
    send(join({rtu(1, readPdu(32501, 13)), rtu(1, writeSinglePdu(20108, 2))}));
    const Bytes first = expectedReply(1, readPdu(32501, 13));
    // A function-6 reply repeats its request byte for byte, so the request itself is the expected
    // second reply.
    const Bytes second = rtu(1, writeSinglePdu(20108, 2));
    EXPECT_EQ(receive(first.size() + second.size()), join({first, second}));
    EXPECT_EQ(sim.lastKeyCode(), 2);
}

TEST_F(SimTcpServerTest, SkipsGarbageAndAnswersTheRequestBehindIt)
{
    // Bytes that do not begin a valid frame; the server has to drop them until the real request
    // starts.
    Bytes stream{'A', 'T', '+', 0x03, 0x10, 0xFF, '\r', '\n'};
    const Bytes request = rtu(1, readPdu(32501, 12));
    stream.insert(stream.end(), request.begin(), request.end());
    send(stream);
    // One frame reading 12 registers is 1 + 1 + 1 + 24 + 2 = 29 bytes.
    EXPECT_EQ(receive(29), expectedReply(1, readPdu(32501, 12)));
}

TEST_F(SimTcpServerTest, RequestsForOtherUnitsAndBroadcastsGetNoReply)
{
    // The spy counts each request the server handled, whether or not it answered it.
    QSignalSpy handled(&server, &TSimTcpServer::requestReceived);
    send(rtu(2, readPdu(32101, 1)));
    send(rtu(0, writeSinglePdu(20108, 3))); // executed, silent
    send(rtu(1, readPdu(32133, 1)));
    // The first bytes back belong to the last request.
    const Bytes reply = receive(7);
    // Seven bytes is the frame of a one-register read: address, function, byte count, one word,
    // CRC.
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ(reply[0], 1);
    EXPECT_EQ(reply[1], 3);
    // The word is rebuilt big-endian from bytes 3 and 4, and bit 9 is tested.
    EXPECT_TRUE(((reply[3] << 8) | reply[4]) & (1 << 9)) << "inhibit lamp after the broadcast key";
    EXPECT_EQ(sim.lastKeyCode(), 3);
    // Three signals for three requests, although only the last one was answered.
    EXPECT_EQ(handled.count(), 3);
}

// One fault under test: `name` names the test instance, and `inject` sets that one fault on the
// simulator's fault settings.
struct FaultCase {
    const char* name;
    void (*inject)(TSimFaults&);
    // Bytes received for a key write (20108 = 4), given the correct reply and the request.
    Bytes (*expected)(const Bytes& reply, const Bytes& request);
};

// Both CRC bytes have every bit flipped, so the address and PDU stay correct and only the check
// fails; `reply` must hold at least two bytes.
Bytes withBadCrc(const Bytes& reply, const Bytes&)
{
    Bytes out = reply;
    out[out.size() - 2] ^= 0xFF;
    out[out.size() - 1] ^= 0xFF;
    return out;
}

// Expected bytes per fault: `wrongAddress` gives the same write framed for unit 2; `exceptionCode`
// gives function 6 with its top bit set (0x86) and code 6; `delayMs` gives the normal reply, only
// 300 ms later; `echo` gives the request followed by the reply, 16 bytes for an 8-byte write.
const FaultCase faultCases[] = {
    {"badCrc", [](TSimFaults& f) { f.badCrc = true; }, withBadCrc},
    {"wrongAddress", [](TSimFaults& f) { f.wrongAddress = true; },
     [](const Bytes&, const Bytes&) { return rtu(2, writeSinglePdu(20108, 4)); }},
    {"exceptionCode", [](TSimFaults& f) { f.exceptionCode = 6; },
     [](const Bytes&, const Bytes&) { return rtu(1, Bytes{0x86, 6}); }},
    {"delayMs", [](TSimFaults& f) { f.delayMs = 300; }, [](const Bytes& reply, const Bytes&) { return reply; }},
    {"echo", [](TSimFaults& f) { f.echo = true; }, [](const Bytes& reply, const Bytes& request) {
         Bytes out = request;
         out.insert(out.end(), reply.begin(), reply.end());
         return out;
     }},
};

// Reuses the whole socket fixture; GetParam supplies one row of `faultCases`.
class SimTcpServerFaultTest : public SimTcpServerTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimTcpServerFaultTest, AppliesToTheCountedRequestsThenRecovers)
{
    const FaultCase& c = GetParam();
    c.inject(sim.faults());
    // With `remaining` at 1 the fault applies to the first request only and is counted down, as
    // the last check confirms.
    sim.faults().remaining = 1;
    const Bytes request = rtu(1, writeSinglePdu(20108, 4));
    const Bytes expected = c.expected(request, request); // a write's reply is its request
    // A second request sent at once is answered after the first, faults gone.
    send(join({request, rtu(1, readPdu(32501, 1))}));
    const Bytes second = expectedReply(1, readPdu(32501, 1));
    // Both replies are collected in one wait, so the faulty bytes have to come before the normal
    // reply to the read.
    EXPECT_EQ(receive(expected.size() + second.size()), join({expected, second}));
    EXPECT_EQ(sim.faults().remaining, 0);
}

// Each instance is named after its row, e.g.
// Faults/SimTcpServerFaultTest.AppliesToTheCountedRequestsThenRecovers/badCrc.
INSTANTIATE_TEST_SUITE_P(Faults, SimTcpServerFaultTest, ::testing::ValuesIn(faultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTcpServerTest, NoReplyStaysSilentAndDoesNotExecute)
{
    sim.faults().noReply = true;
    sim.faults().remaining = 1;
    send(rtu(1, writeSinglePdu(20108, 2)));
    send(rtu(1, writeSinglePdu(20108, 3)));
    EXPECT_EQ(receive(8), rtu(1, writeSinglePdu(20108, 3)));
    // A single recorded write holding 3 shows the silenced request with key 2 was never executed.
    ASSERT_EQ(sim.writes().size(), 1u);
    EXPECT_EQ(sim.writes()[0].values, std::vector<std::uint16_t>{3});
}

TEST_F(SimTcpServerTest, SplitReplyArrivesInSeveralNotifications)
{
    // Three segments 200 ms apart; the test asks for at least two notifications, not three,
    // because segments may merge on arrival.
    sim.faults().splitSegments = 3;
    sim.faults().splitPauseMs = 200;
    send(rtu(1, readPdu(32101, 50)));
    EXPECT_EQ(receive(105), expectedReply(1, readPdu(32101, 50)));
    EXPECT_GE(notifications, 2);
}

TEST_F(SimTcpServerTest, ClientLeavingDuringADelayedReplyIsHarmless)
{
    sim.faults().delayMs = 200;
    send(rtu(1, readPdu(32101, 50)));
    // Waiting for the server to count the connection makes sure the abort happens while the
    // delayed reply is still pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1; }, tcpTimeoutMs));
    client.abort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 0; }, tcpTimeoutMs));
    // 300 ms outlasts the 200 ms delay, so the reply's timer has fired before the new client
    // connects.
    QTest::qWait(300); // the delayed reply's timer fires into a closed connection

    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(again.waitForConnected(tcpTimeoutMs));
    // Resetting every fault lets the new connection get a plain 7-byte one-register reply.
    sim.faults() = TSimFaults{};
    again.write(qbytes(rtu(1, readPdu(32501, 1))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.bytesAvailable() >= 7; }, tcpTimeoutMs));
}

TEST_F(SimTcpServerTest, ClockMovesTheLiveValuesInRealTime)
{
    sim.setClock({10, 0, 0, 1, 1, 26, 0});
    server.clock().start(50);
    // The started clock advances on its own until the model's second reaches at least 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.clock().second >= 1; }, tcpTimeoutMs));
    server.clock().stop();
    const int stoppedAt = sim.clock().second;
    // With the clock stopped, step moves the model by exactly the given amount and nothing else
    // moves it, so the second is exactly two more.
    server.clock().step(std::chrono::seconds(2));
    EXPECT_EQ(sim.clock().second, stoppedAt + 2);
}

} // namespace
