/*
 * Tests of the client transaction engine against a scripted peer on a pseudo-terminal. Each
 * fixture test hooks a TModbusConnection to the master side and starts a TScriptedPeer on the
 * slave side that answers every request with the frames its script returns. It then issues
 * requests through TModbusClient and checks the TTransactionInfo delivered to the callbacks. The
 * fixture also checks one ordered string log filled by the frame-send, frame-receive, read, write
 * and processed callbacks, and that order is what many tests assert. Two tests do without the
 * fixture's peer: the server-mode test builds its own connection, and the silence test plays the
 * device by hand on a thread.
 */
#include "ModbusTestSupport.h"

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "modbus/ModbusError.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>
#include <memory>
#include <sys/ioctl.h>

namespace {

// Reply of server `address` to a read of `count` holding registers: value i = 100 + i.
TBytes holdingReply(std::uint8_t address, int count)
{
    // Function 3 reply body: address, function code, then a byte count of two per register. For
    // holdingReply(1, 3) that is 3 + 6 = 9 bytes, and the test below logs "receive 11", so the
    // finished frame carries two more bytes.
    TBytes pdu{address, 3, static_cast<std::uint8_t>(2 * count)};
    for (int i = 0; i < count; ++i) {
        // High byte always 0 and low byte 100 + i, so value i reads as 100 + i only while i stays
        // at or below 155; above that the cast wraps.
        pdu.push_back(0);
        pdu.push_back(static_cast<std::uint8_t>(100 + i));
    }
    return rtuFrame(pdu);
}

// One OnHoldingRegistersRead call as the fixture saw it, with its arguments and whether it ran on
// the application's main thread.
struct TReadEvent {
    TTransactionInfo info;
    std::uint16_t start = 0, count = 0;
    std::vector<std::uint16_t> values;
    bool onUiThread = false;
};

// A client on a connection hooked to a pseudo-terminal, with a scripted
// peer on the other end that is started per test.
class TransactionEngine : public ::testing::Test {
protected:
    // Everything is set up before any test calls Open. A 150 ms receive time-out keeps time-out
    // tests short, and the 20 ms turnaround delay also applies to every fixture test.
    void SetUp() override
    {
        // The connection works on the already open master descriptor rather than opening a port by
        // name.
        hookTo(connection, pty.master);
        connection.SetReceiveTimeout(150);
        connection.SetTurnaroundDelay(20);
        client.SetConnection(&connection);
        client.OnHoldingRegistersRead = [this](TModbusClient*, const TTransactionInfo& info, std::uint16_t start,
                                            std::uint16_t count, const TModbusClient::TRegValues& values) {
            // Compared against qApp->thread(), so a callback run on the worker thread would record
            // false here.
            reads.push_back({info, start, count, values, QThread::currentThread() == qApp->thread()});
            log.push_back("read");
        };
        client.OnSingleRegisterWrite = [this](TModbusClient*, const TTransactionInfo& info, std::uint16_t,
                                           std::uint16_t) { writes.push_back(info); log.push_back("write"); };
        client.OnTransactionProcessed = [this](TModbusClient*, const TTransactionInfo&, std::uint8_t command,
                                            bool custom) {
            // An entry reads like "processed 3" for function 3, with " custom" appended when the
            // flag is set.
            log.push_back("processed " + std::to_string(command) + (custom ? " custom" : ""));
        };
        connection.OnFrameSend = [this](TModbusConnection*, const TFrameData& data) {
            // Only sizes are logged. A read-holding-registers request is 8 bytes in RTU: address,
            // function, two start bytes, two count bytes and two check bytes.
            log.push_back("send " + std::to_string(data.size()));
        };
        connection.OnFrameReceive = [this](TModbusConnection*, const TFrameData& data) {
            log.push_back("receive " + std::to_string(data.size()));
        };
    }
    // The connection is closed before the peer is destroyed, so nothing is still sending to the
    // slave side when its reader goes away.
    void TearDown() override
    {
        connection.Close();
        peer.reset();
    }
    // Replaces any earlier peer. Tests call it before Open, except where the script must not exist
    // at all.
    void startPeer(TScriptedPeer::TScript script) { peer = std::make_unique<TScriptedPeer>(pty.slave, std::move(script)); }

    TPtyPair pty;
    TModbusConnection connection;
    TModbusClient client;
    std::unique_ptr<TScriptedPeer> peer;
    std::vector<TReadEvent> reads;
    std::vector<TTransactionInfo> writes;
    std::vector<std::string> log;
};

} // namespace

TEST_F(TransactionEngine, SuccessfulReadDeliversValuesOnTheUiThreadAfterItsFrames)
{
    startPeer([](const TBytes&) { return std::vector<TBytes>{holdingReply(1, 3)}; });
    connection.Open();
    // The third argument is user data handed back unchanged in info.UserData, here 42.
    const std::uint32_t id = client.ReadHoldingRegisters(7, 3, 42);
    ASSERT_TRUE(waitFor([&] { return !reads.empty(); }));
    const TReadEvent& e = reads[0];
    EXPECT_EQ(e.info.ID, id);
    EXPECT_EQ(e.info.UserData, 42);
    EXPECT_EQ(e.info.ReplyStatus, rsSuccess);
    EXPECT_EQ(e.info.Attempts, 1u);
    EXPECT_EQ(e.values, (std::vector<std::uint16_t>{100, 101, 102}));
    EXPECT_TRUE(e.onUiThread);
    // Both frame callbacks come before the read event, and the processed event comes last.
    EXPECT_EQ(log, (std::vector<std::string>{"send 8", "receive 11", "read", "processed 3"}));
    // Start 7 and count 3 go out big-endian as 0,7 and 0,3.
    EXPECT_EQ(peer->requests().at(0), rtuFrame({1, 3, 0, 7, 0, 3}));
}

TEST_F(TransactionEngine, SilentServerIsTriedMaxRetriesTimes)
{
    // An empty script makes a silent server: every attempt ends in a time-out.
    startPeer([](const TBytes&) { return std::vector<TBytes>{}; });
    connection.SetMaxRetries(3);
    connection.SetRefetchDelay(10);
    connection.Open();
    client.ReadHoldingRegisters(0, 4);
    ASSERT_TRUE(waitFor([&] { return !reads.empty(); }));
    EXPECT_EQ(peer->requestCount(), 3);
    EXPECT_EQ(reads[0].info.ReplyStatus, rsTimeout);
    // MaxRetries counts attempts in total, not extra attempts: 3 gives three sends, as the log
    // shows.
    EXPECT_EQ(reads[0].info.Attempts, 3u);
    EXPECT_EQ(reads[0].count, 4);
    // On failure the read still reports the requested count, with every value zero.
    EXPECT_EQ(reads[0].values, std::vector<std::uint16_t>(4, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"send 8", "send 8", "send 8", "read", "processed 3"}));
}

TEST_F(TransactionEngine, ExceptionReplyEndsAfterOneAttempt)
{
    // 0x83 is function 3 with the high bit set, which marks an exception reply; 2 is its code.
    startPeer([](const TBytes&) { return std::vector<TBytes>{rtuFrame({1, 0x83, 0x02})}; });
    connection.SetMaxRetries(3);
    connection.Open();
    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return !reads.empty(); }));
    // An exception is a real answer, so it is not retried even with three attempts allowed.
    EXPECT_EQ(peer->requestCount(), 1);
    EXPECT_EQ(reads[0].info.ReplyStatus, rsException);
    EXPECT_EQ(reads[0].info.Attempts, 1u);
    EXPECT_EQ(reads[0].info.ExceptionCode, 2);
    EXPECT_EQ(reads[0].info.RawExceptionCode, 2);
}

TEST_F(TransactionEngine, BadChecksumIsAnInvalidFrameAndIsRetried)
{
    startPeer([](const TBytes&) {
        TBytes reply = holdingReply(1, 1);
        // Flipping bits in the last byte spoils the check, so the frame is rejected.
        reply.back() ^= 0x55;
        return std::vector<TBytes>{reply};
    });
    connection.SetMaxRetries(2);
    connection.Open();
    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return !reads.empty(); }));
    EXPECT_EQ(reads[0].info.ReplyStatus, rsInvalidFrame);
    EXPECT_EQ(reads[0].info.Attempts, 2u);
    EXPECT_EQ(peer->requestCount(), 2);
}

TEST_F(TransactionEngine, ReplyFromAnotherServerIsSkippedAndTheRightOneCompletes)
{
    // Both replies come in separate writes. The one from server 9 is logged as received but does
    // not end the transaction, and no second attempt is made.
    startPeer([](const TBytes&) { return std::vector<TBytes>{holdingReply(9, 2), holdingReply(1, 2)}; });
    connection.Open();
    client.ReadHoldingRegisters(0, 2);
    ASSERT_TRUE(waitFor([&] { return !reads.empty(); }));
    EXPECT_EQ(reads[0].info.ReplyStatus, rsSuccess);
    EXPECT_EQ(reads[0].info.Attempts, 1u);
    EXPECT_EQ(reads[0].values, (std::vector<std::uint16_t>{100, 101}));
    EXPECT_EQ(log, (std::vector<std::string>{"send 8", "receive 9", "receive 9", "read", "processed 3"}));
}

TEST_F(TransactionEngine, BroadcastRaisesNoEventAndTheNextRequestStillDoes)
{
    startPeer([](const TBytes& request) {
        // The peer stays silent for a broadcast, whose address byte is 0, and answers any other
        // request with the write-single-register reply.
        return request[0] == 0 ? std::vector<TBytes>{} : std::vector<TBytes>{rtuFrame({1, 6, 0, 5, 0, 9})};
    });
    connection.Open();
    TModbusClient broadcaster;
    broadcaster.SetConnection(&connection);
    broadcaster.SetServerAddress(0);
    int broadcastEvents = 0;
    broadcaster.OnSingleRegisterWrite = [&](auto&&...) { ++broadcastEvents; };
    broadcaster.OnTransactionProcessed = [&](auto&&...) { ++broadcastEvents; };
    broadcaster.WriteSingleRegister(5, 9);
    client.WriteSingleRegister(5, 9);
    ASSERT_TRUE(waitFor([&] { return !writes.empty(); }));
    // Waits past the normal write so that a late broadcast event, if any, would be counted.
    settle();
    EXPECT_EQ(broadcastEvents, 0);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].ServerAddress, 1);
    EXPECT_EQ(writes[0].ReplyStatus, rsSuccess);
    ASSERT_EQ(peer->requestCount(), 2);
    // The broadcast was queued first and also went out first.
    EXPECT_EQ(peer->requests()[0][0], 0) << "the broadcast went out";
}

TEST_F(TransactionEngine, EchoOfTheRequestIsSkippedOnlyWhenAsked)
{
    // The line driver hears its own request first, then the server answers.
    startPeer([](const TBytes& request) { return std::vector<TBytes>{request, holdingReply(1, 1)}; });
    connection.SetEchoQueryBeforeReply(true);
    connection.Open();
    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return reads.size() == 1; }));
    EXPECT_EQ(reads[0].info.ReplyStatus, rsSuccess);
    EXPECT_TRUE(reads[0].info.EchoHeard);
    EXPECT_EQ(reads[0].values, std::vector<std::uint16_t>{100});

    // Without the flag the echo is heard as the echo, and the reply after it
    // is heard too but not taken: the fault shows rather than half working.
    connection.SetEchoQueryBeforeReply(false);
    // Cleared so the log below holds only this second transaction.
    log.clear();
    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return reads.size() == 2; }));
    EXPECT_EQ(reads[1].info.ReplyStatus, rsInvalidFrame);
    EXPECT_TRUE(reads[1].info.EchoHeard);
    // The rejected read reports one zero value for the one register asked for.
    EXPECT_EQ(reads[1].values, std::vector<std::uint16_t>{0});
    const TBytes reply = holdingReply(1, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"send 8", "receive 8", "receive " + std::to_string(reply.size()), "read",
                                             "processed 3"}));
}

// A write single register's reply is its request again: with the flag off,
// one copy is the reply, not an echo.
TEST_F(TransactionEngine, AWriteWhoseReplyRepeatsItIsNotTakenForAnEcho)
{
    // For function 6 the reply is byte for byte the request, so a single copy is sent.
    startPeer([](const TBytes& request) { return std::vector<TBytes>{request}; });
    connection.Open();
    client.WriteSingleRegister(7, 0x1234);
    ASSERT_TRUE(waitFor([&] { return writes.size() == 1; }));
    EXPECT_EQ(writes[0].ReplyStatus, rsSuccess);
    EXPECT_FALSE(writes[0].EchoHeard);
}

// A server that answers after the time-out: its late reply must not pass for
// the answer to the next request of the same shape. The next request leaves
// only once the line has been quiet, and the late bytes are heard after the
// time-out, where they cannot answer anything.
TEST_F(TransactionEngine, AReplyAfterTheTimeOutIsHeardLateAndNeverAnswersTheNextRequest)
{
    // The count belongs to the peer's script, which outlives this test's body
    // until the fixture stops the peer.
    auto served = std::make_shared<std::atomic<int>>(0);
    startPeer([served](const TBytes&) {
        // The first reply comes 250 ms after its request (time-out 150 ms); the others at once.
        if ((*served)++ == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // The value is the count after the increment: 1 for the late reply and 2 for the second
        // request's reply, which is how the test tells them apart.
        TBytes pdu{1, 3, 2, 0, static_cast<std::uint8_t>(served->load())};
        return std::vector<TBytes>{rtuFrame(pdu)};
    });
    connection.Open();
    client.ReadHoldingRegisters(0, 1);
    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return reads.size() == 2; }));
    EXPECT_EQ(reads[0].info.ReplyStatus, rsTimeout);
    EXPECT_EQ(reads[1].info.ReplyStatus, rsSuccess);
    EXPECT_EQ(reads[1].values, std::vector<std::uint16_t>{2}) << "the second request's own reply, not the late one";
    // Sent, time-out, then the late reply heard, then the next request.
    const auto at = [&](const std::string& entry, std::size_t from) {
        // Index of the first matching entry at or after `from`, or log.size() when there is none.
        return std::find(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(), entry) - log.begin();
    };
    const auto processed = static_cast<std::size_t>(at("processed 3", 0));
    // Guards the index arithmetic below against a missing entry.
    ASSERT_LT(processed, log.size());
    // The late 7-byte reply is heard right after the first transaction ends in a time-out, and the
    // second request is sent only after that.
    EXPECT_EQ(log[processed + 1], "receive 7");
    EXPECT_EQ(log[processed + 2], "send 8");
}

TEST_F(TransactionEngine, EchoAndReplyInOneBurstAreSplit)
{
    startPeer([](const TBytes& request) {
        // Echo and reply come in one write, so the receiver must split them after the echo's 8
        // bytes.
        TBytes both = request;
        const TBytes reply = holdingReply(1, 2);
        both.insert(both.end(), reply.begin(), reply.end());
        return std::vector<TBytes>{both};
    });
    connection.SetEchoQueryBeforeReply(true);
    connection.Open();
    client.ReadHoldingRegisters(0, 2);
    ASSERT_TRUE(waitFor([&] { return !reads.empty(); }));
    EXPECT_EQ(reads[0].info.ReplyStatus, rsSuccess);
    EXPECT_EQ(reads[0].values, (std::vector<std::uint16_t>{100, 101}));
}

TEST_F(TransactionEngine, NewServerAddressDropsUnsentRequestsAndTheOneOnTheWireEndsSilently)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    startPeer([release](const TBytes&) {
        // The peer holds its reply until the test releases it, keeping the first transaction on
        // the wire.
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return std::vector<TBytes>{holdingReply(1, 1)};
    });
    // A 2000 ms time-out keeps the held transaction from timing out while the test works.
    connection.SetReceiveTimeout(2000);
    connection.Open();
    for (int i = 0; i < 4; ++i)
        client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return peer->requestCount() == 1; }));
    // One of the four requests is on the wire and the other three are still queued.
    EXPECT_EQ(connection.queuedTransactionCount(), 3u);
    client.SetServerAddress(2);
    EXPECT_EQ(connection.queuedTransactionCount(), 0u);
    *release = true;
    // Gives the released reply time to arrive and, if it were delivered, to reach the callback.
    settle(300);
    EXPECT_TRUE(reads.empty()) << "the reply of address 1 no longer concerns the client";
    EXPECT_EQ(peer->requestCount(), 1);
}

TEST_F(TransactionEngine, CloseEndsTheTransactionOnTheWireWithoutRetryingAndDropsItsResult)
{
    startPeer([](const TBytes&) { return std::vector<TBytes>{}; });
    // Three attempts of 300 ms each would take 900 ms, so the 1200 ms settle below would show any
    // retry.
    connection.SetReceiveTimeout(300);
    connection.SetMaxRetries(3);
    connection.Open();
    client.ReadHoldingRegisters(0, 1);
    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return peer->requestCount() == 1; }));
    connection.Close();
    EXPECT_FALSE(connection.Active());
    settle(1200);
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(peer->requestCount(), 1) << "no retry after the close, and the queued request was freed, not sent";
}

TEST_F(TransactionEngine, ResultsOfAnEarlierOpeningAreNotDeliveredAfterReopening)
{
    startPeer([](const TBytes&) { return std::vector<TBytes>{holdingReply(1, 1)}; });
    connection.Open();
    client.ReadHoldingRegisters(0, 1);
    // Closing and reopening before the event loop runs: the finished
    // transaction is waiting in the loop, from the old opening.
    QThread::msleep(200);
    connection.Close();
    connection.Open();
    settle(200);
    EXPECT_TRUE(reads.empty());
}

TEST_F(TransactionEngine, VanishedPeerGivesTimeoutsAndACleanClose)
{
    connection.Open();
    // With the slave side closed, nothing answers and nothing reads the request.
    pty.closeSlave();
    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return !reads.empty(); }));
    EXPECT_EQ(reads[0].info.ReplyStatus, rsTimeout);
    connection.Close();
    EXPECT_FALSE(connection.Active());
}

TEST_F(TransactionEngine, DetachedOrDestroyedClientGetsNoEvent)
{
    startPeer([](const TBytes&) { return std::vector<TBytes>{holdingReply(1, 1)}; });
    connection.Open();
    auto other = std::make_unique<TModbusClient>();
    other->SetConnection(&connection);
    int otherReads = 0;
    // Counts events that must never come, since the client is destroyed before its reply.
    other->OnHoldingRegistersRead = [&](auto&&...) { ++otherReads; };
    other->ReadHoldingRegisters(0, 1);
    other.reset();
    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return !reads.empty(); }));
    // Leaves room for a stray event for the destroyed client to show up.
    settle();
    EXPECT_EQ(otherReads, 0);
    EXPECT_EQ(reads.size(), 1u);
}

TEST_F(TransactionEngine, AsciiRoundTrip)
{
    connection.SetTransmissionMode(tmASCII);
    // A 200 ms silent interval is given for ASCII mode.
    connection.SetSilentInterval(200);
    startPeer([](const TBytes& request) {
        // The check byte is the two's complement of the byte sum: 01 + 03 + 00 + 00 + 00 + 01 = 5,
        // and 256 − 5 = 0xFB.
        EXPECT_EQ(asText(request), ":010300000001FB\r\n");
        // Address 1, function 3, byte count 2, value 0x0064 = 100. The sum is 1 + 3 + 2 + 0 + 0x64
        // = 106, and 256 − 106 = 150 = 0x96.
        const std::string reply = ":010302006496\r\n"; // value 100, LRC 96
        // The body and the closing CR LF come as two separate writes.
        return std::vector<TBytes>{TBytes(reply.begin(), reply.end() - 2), TBytes{'\r', '\n'}};
    });
    connection.Open();
    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return !reads.empty(); }));
    EXPECT_EQ(reads[0].info.ReplyStatus, rsSuccess) << "a reply split in two writes is joined by the scanner";
    EXPECT_EQ(reads[0].values, std::vector<std::uint16_t>{100});
}

TEST_F(TransactionEngine, WorkerExceptionIsShownAndTheWorkerGoesOn)
{
    QStringList shown;
    // The display hook gathers messages into a local list.
    setModbusExceptionDisplay([&](const QString& message) { shown << message; });
    startPeer([](const TBytes&) { return std::vector<TBytes>{holdingReply(1, 1)}; });
    // Throws on the first frame only: the same worker must then serve the next request.
    auto thrown = std::make_shared<std::atomic<bool>>(false);
    connection.OnBeforeFrameSendAsync = [thrown](TModbusConnection*) {
        // exchange returns the old value, so only the first call throws.
        if (!thrown->exchange(true))
            throw EModbusError("line driver fault");
    };
    connection.Open();
    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.front(), "line driver fault");
    client.ReadHoldingRegisters(0, 1);
    EXPECT_TRUE(waitFor([&] { return !reads.empty(); }));
    EXPECT_EQ(reads.back().info.ReplyStatus, rsSuccess);
    // Cleared so later tests never write into this test's local list.
    setModbusExceptionDisplay(nullptr);
}

TEST(TransactionEngineServerMode, RequestsAreReceivedAndValidatedAndCloseEndsTheEndlessWait)
{
    TPtyPair pty;
    TModbusConnection connection;
    // The connection takes the descriptor given by the handle callback, here the master side,
    // instead of opening a port.
    connection.SetHookExistingPort(true);
    connection.OnGetHookedPortHandle = [&](TModbusConnection*, std::uint32_t& handle) {
        handle = static_cast<std::uint32_t>(pty.master);
    };
    connection.SetConnectionMode(cmServer);
    std::vector<TBytes> received;
    int discarded = 0;
    connection.OnFrameReceive = [&](TModbusConnection*, const TFrameData& data) { received.push_back(data); };
    connection.OnInvalidFrameDiscard = [&](TModbusConnection*) { ++discarded; };
    connection.Open();
    const TBytes request = rtuFrame({1, 3, 0, 0, 0, 1});
    writeAll(pty.slave, request);
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], request);
    EXPECT_EQ(discarded, 0);
    // No answer comes back within the wait, since only the connection is listening.
    EXPECT_TRUE(readFrame(pty.slave, 100, 20).empty()) << "no server component: nothing is answered";
    // The same request with two zero check bytes, which fail the check.
    writeAll(pty.slave, {1, 3, 0, 0, 0, 1, 0, 0});
    ASSERT_TRUE(waitFor([&] { return discarded == 1; }));
    // The bad frame is still reported as received, then discarded.
    EXPECT_EQ(received.size(), 2u);
    // In server mode the receive waits without end, and Close must still end it.
    connection.Close();
    EXPECT_FALSE(connection.Active());
}

TEST_F(TransactionEngine, EveryFlowControlModeCarriesTraffic)
{
    // A pseudo-terminal has no modem lines: raising and dropping RTS around
    // the frame must be harmless there, and the drain must not hang.
    startPeer([](const TBytes&) { return std::vector<TBytes>{holdingReply(1, 1)}; });
    // Each mode needs a fresh opening, so the connection is closed, set up and reopened each time.
    for (TFlowControl flow : {fcNone, fcRtsToggle, fcRtsCts, fcDtrDsr}) {
        connection.Close();
        connection.SetFlowControl(flow);
        // The RTS hold delay is set only for the toggling mode, and 0 for the others.
        connection.SetRTSHoldDelay(flow == fcRtsToggle ? 5 : 0);
        connection.Open();
        const std::size_t before = reads.size();
        client.ReadHoldingRegisters(0, 1);
        ASSERT_TRUE(waitFor([&] { return reads.size() > before; })) << flow;
        EXPECT_EQ(reads.back().info.ReplyStatus, rsSuccess) << flow;
    }
}

TEST_F(TransactionEngine, ReplyWithTrailingBytesEndsAtItsLengthUnlessStrict)
{
    startPeer([](const TBytes&) {
        TBytes reply = holdingReply(1, 2);
        // Two extra bytes follow the 9-byte frame in the same write.
        reply.push_back(0xFF);
        reply.push_back(0x00);
        return std::vector<TBytes>{reply};
    });
    connection.Open();
    client.ReadHoldingRegisters(0, 2);
    ASSERT_TRUE(waitFor([&] { return reads.size() == 1; }));
    EXPECT_EQ(reads[0].info.ReplyStatus, rsSuccess);
    EXPECT_EQ(reads[0].values, (std::vector<std::uint16_t>{100, 101}));

    // Silence only: the trailing bytes are part of the frame, whose CRC then fails.
    connection.SetStrictFrameEnd(true);
    client.ReadHoldingRegisters(0, 2);
    ASSERT_TRUE(waitFor([&] { return reads.size() == 2; }));
    EXPECT_EQ(reads[1].info.ReplyStatus, rsInvalidFrame);
    // The last three entries are receive, read and processed. The frame was taken as all 11 bytes,
    // and its check then fails.
    EXPECT_EQ(log.at(log.size() - 3), "receive 11");
}

TEST_F(TransactionEngine, AnotherUnitsReplyAndOursInOneBurstAreBothSeen)
{
    startPeer([](const TBytes&) {
        // Two 7-byte frames in one write, server 9's first. The receiver splits them by length.
        TBytes both = holdingReply(9, 1);
        const TBytes ours = holdingReply(1, 1);
        both.insert(both.end(), ours.begin(), ours.end());
        return std::vector<TBytes>{both};
    });
    connection.Open();
    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return !reads.empty(); }));
    EXPECT_EQ(reads[0].info.ReplyStatus, rsSuccess);
    EXPECT_EQ(reads[0].values, std::vector<std::uint16_t>{100});
    EXPECT_EQ(log, (std::vector<std::string>{"send 8", "receive 7", "receive 7", "read", "processed 3"}));
}

// The reply ends by its length, but the next request still leaves only after
// 3.5 characters of silence: 3.5 × 11 bits at 19200 baud = 2.005 ms.
TEST_F(TransactionEngine, NextRequestWaitsThreeAndAHalfCharactersAfterTheReply)
{
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> gaps;
    std::thread device([&] {
        Clock::time_point replied{};
        for (int i = 0; i < 3; ++i) {
            // Waits up to 3 s for each request to arrive; if none comes, the thread just ends.
            pollfd in{pty.slave, POLLIN, 0};
            if (::poll(&in, 1, 3000) <= 0)
                return;
            // A gap runs from the moment the previous reply was written to the moment the next
            // request is readable, so three requests give two gaps.
            if (i > 0)
                gaps.push_back(Clock::now() - replied);
            std::size_t got = 0;
            while (got < 8) {
                std::uint8_t part[8];
                // Reads no more than the rest of the 8-byte request, so a following request is
                // never eaten.
                const ssize_t n = ::read(pty.slave, part, 8 - got);
                if (n <= 0)
                    return;
                got += static_cast<std::size_t>(n);
            }
            replied = Clock::now();
            writeAll(pty.slave, holdingReply(1, 1));
        }
    });
    connection.Open();
    for (int i = 0; i < 3; ++i)
        client.ReadHoldingRegisters(0, 1);
    const bool done = waitFor([&] { return reads.size() == 3; });
    // Joined before any assertion, because an early return from the test would destroy a thread
    // that can still be joined, which ends the program.
    device.join();
    ASSERT_TRUE(done);
    ASSERT_EQ(gaps.size(), 2u);
    for (const auto gap : gaps)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(gap).count(), 2005);
}

TEST_F(TransactionEngine, DtrDsrSendsOnlyWhileDsrIsRaised)
{
    // A pseudo-terminal has no modem lines: the line state is put in by hand.
    std::atomic<int> lines{0};
    std::atomic<int> looks{0};
    // The reader reports whatever `lines` holds and counts each look, since a pseudo-terminal has
    // no modem lines to report.
    connection.serialPort().setModemStatusReader([&](int, int& state) {
        ++looks;
        state = lines.load();
        return true;
    });
    startPeer([](const TBytes&) { return std::vector<TBytes>{holdingReply(1, 1)}; });
    connection.SetFlowControl(fcDtrDsr);
    // A 60 ms send time-out makes the DSR-low case end quickly.
    connection.SetSendTimeout(60);
    connection.Open();

    client.ReadHoldingRegisters(0, 1);
    ASSERT_TRUE(waitFor([&] { return reads.size() == 1; }));
    EXPECT_EQ(reads[0].info.ReplyStatus, rsTimeout) << "DSR stayed low for the whole send time-out";
    EXPECT_GT(looks.load(), 1) << "the line was looked at again while waiting";
    settle(50);
    EXPECT_EQ(peer->requestCount(), 0) << "nothing went on the wire";

    // DSR comes up while the frame waits: it leaves then.
    connection.SetSendTimeout(2000);
    looks = 0;
    client.ReadHoldingRegisters(0, 1);
    // More than three looks shows the frame is already waiting for DSR before DSR is raised.
    ASSERT_TRUE(waitFor([&] { return looks.load() > 3; }));
    // Raising the DSR bit releases the waiting frame.
    lines = TIOCM_DSR;
    ASSERT_TRUE(waitFor([&] { return reads.size() == 2; }));
    EXPECT_EQ(reads[1].info.ReplyStatus, rsSuccess);
    EXPECT_EQ(peer->requestCount(), 1);
}
