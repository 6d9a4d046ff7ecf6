/*
 * Tests TModbusClient's argument checks, transaction numbering, reply decoding and failure
 * counting without any device answering. The fixture opens a connection on a pseudo-terminal and
 * hands hand-built TModbusTransaction objects straight to processTransaction. Each decoding test
 * installs event handlers that record the values and ReplyStatus the client passes on, and the
 * assertions read those records. errorOf turns a raised error into its message, with "(no error)"
 * when the call succeeds.
 */
#include "ModbusTestSupport.h"

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "modbus/ModbusError.h"
#include "modbus/ModbusTransaction.h"

#include <gtest/gtest.h>

namespace {

// An open connection nobody answers on, and a client on it. Reply processing
// is driven directly with hand-made transactions.
class ModbusClientTest : public ::testing::Test {
protected:
    // The client refuses requests without an open connection, so the connection is opened before
    // it is handed to the client. The 20 ms receive timeout keeps the unanswered requests short.
    void SetUp() override
    {
        hookTo(connection, pty.master);
        connection.SetReceiveTimeout(20);
        connection.Open();
        client.SetConnection(&connection);
    }

    // Request and reply given as address + PDU; the reply's CRC is added.
    TModbusTransaction transaction(const TBytes& request, const TBytes& reply, TReplyStatus status = rsSuccess,
        std::uint32_t attempts = 1)
    {
        TModbusTransaction t(256);
        // rtuFrame adds the CRC, so the request bytes stored match what would go on the wire.
        for (std::uint8_t b : rtuFrame(request))
            t.Request.writeByte(b);
        // An empty reply stays empty instead of becoming a bare CRC, which models a transaction
        // that received nothing.
        for (std::uint8_t b : reply.empty() ? TBytes{} : rtuFrame(reply))
            t.Reply.writeByte(b);
        // The client's events report this address, so it is taken from the request's first byte.
        t.Info.ServerAddress = request[0];
        t.Info.ReplyStatus = status;
        // Attempts feeds the consecutive-failure count; the default of 1 counts one try.
        t.Info.Attempts = attempts;
        return t;
    }

    TPtyPair pty;
    TModbusConnection connection;
    TModbusClient client;
};

} // namespace

TEST_F(ModbusClientTest, ArgumentLimits)
{
    // The expectation that a call passes the argument checks is written as errorOf's "(no error)"
    // text.
    const char* const ok = "(no error)";
    const struct {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"read 65535 × 1", [&] { client.ReadHoldingRegisters(65535, 1); }, ok},
        {"read 65535 × 2", [&] { client.ReadHoldingRegisters(65535, 2); }, "Starting register index is invalid (65535)"},
        {"read 0 × 0", [&] { client.ReadHoldingRegisters(0, 0); }, "Register count must be between 1 and 125"},
        {"read 0 × 126", [&] { client.ReadHoldingRegisters(0, 126); }, "Register count must be between 1 and 125"},
        {"read 0 × 125", [&] { client.ReadHoldingRegisters(0, 125); }, ok},
        {"write 123", [&] { client.WriteMultipleRegisters(0, std::vector<std::uint16_t>(123)); }, ok},
        {"write 124", [&] { client.WriteMultipleRegisters(0, std::vector<std::uint16_t>(124)); },
            "Register count must be between 1 and 123"},
        {"write none", [&] { client.WriteMultipleRegisters(0, {}); }, "Register count must be between 1 and 123"},
        {"write past the end", [&] { client.WriteMultipleRegisters(65535, {1, 2}); },
            "Starting register index is invalid (65535)"},
        {"write at the end", [&] { client.WriteMultipleRegisters(65534, {1, 2}); }, ok},
        {"coils 2001", [&] { client.ReadCoils(0, 2001); }, "Bit count must be between 1 and 2000"},
        {"coils write 1969", [&] { client.WriteMultipleCoils(0, std::vector<bool>(1969)); },
            "Bit count must be between 1 and 1968"},
        {"read/write 122 written", [&] { client.ReadWriteMultipleRegisters(0, 1, 0, std::vector<std::uint16_t>(122)); },
            "Register count must be between 1 and 121"},
        {"input 65000 × 100", [&] { client.ReadInputRegisters(65000, 100); }, ok},
    };
    // Example limits: a read may start at 65535 only for one register, and a write of two may
    // start at 65534 but not at 65535. Register reads take 1 to 125, register writes 1 to 123,
    // coil reads up to 2000 bits, coil writes up to 1968, and the written part of a read/write up
    // to 121.
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.call), c.message) << c.name;
}

TEST_F(ModbusClientTest, RequestsNeedAnActiveConnection)
{
    // A client that was never given a connection fails the same way as one whose connection was
    // closed.
    TModbusClient lonely;
    EXPECT_EQ(errorOf([&] { lonely.ReadHoldingRegisters(0, 1); }), "There is no active connection");
    connection.Close();
    // After Close the fixture's client reports the same error as the client without a connection.
    EXPECT_EQ(errorOf([&] { client.WriteSingleRegister(0, 1); }), "There is no active connection");
    // The connection check comes before the argument checks.
    EXPECT_EQ(errorOf([&] { client.ReadHoldingRegisters(0, 0); }), "There is no active connection");
}

TEST_F(ModbusClientTest, TransactionNumbersCountUp)
{
    // Whatever the first number is, each later request gets the next one, across different
    // function codes.
    const std::uint32_t first = client.ReadHoldingRegisters(0, 1);
    EXPECT_EQ(client.WriteSingleRegister(1, 2), first + 1);
    EXPECT_EQ(client.WriteMultipleRegisters(1, {2}), first + 2);
}

// The request asks for 2 registers from 0x7D65, which is 32101. A byte count one above 4 is
// accepted. Shorter counts or data are invalid, and the handler then still gets two values, one
// per register asked for.
TEST_F(ModbusClientTest, HoldingRegisterReplies)
{
    const struct {
        const char* name;
        TBytes reply;
        TReplyStatus status;
        std::vector<std::uint16_t> values;
    } cases[] = {
        {"exact", {1, 3, 4, 0x12, 0x34, 0xAB, 0xCD}, rsSuccess, {0x1234, 0xABCD}},
        {"byte count one above twice the count", {1, 3, 5, 0x12, 0x34, 0xAB, 0xCD}, rsSuccess, {0x1234, 0xABCD}},
        {"byte count for one register", {1, 3, 2, 0x12, 0x34}, rsInvalidReply, {0, 0}},
        {"data missing", {1, 3, 4, 0x12}, rsInvalidReply, {0, 0}},
        // Short by exactly one register: the CRC must not be taken for the second value.
        {"second register missing", {1, 3, 4, 0x12, 0x34}, rsInvalidReply, {0, 0}},
    };
    for (const auto& c : cases) {
        TModbusTransaction t = transaction({1, 3, 0x7D, 0x65, 0, 2}, c.reply);
        std::vector<std::uint16_t> got;
        std::uint16_t start = 0;
        // Status and start are preset to values the reply cannot give, so the assertions prove the
        // handler ran.
        TReplyStatus status = rsTimeout;
        client.OnHoldingRegistersRead = [&](TModbusClient*, const TTransactionInfo& info, std::uint16_t s,
                                            std::uint16_t, const TModbusClient::TRegValues& v) {
            got = v;
            start = s;
            status = info.ReplyStatus;
        };
        // Decoding is driven directly; the transaction never goes over the connection.
        client.processTransaction(t);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(start, 32101) << c.name;
        if (c.status == rsSuccess)
            EXPECT_EQ(got, c.values) << c.name;
        else
            EXPECT_EQ(got.size(), 2u) << c.name;
    }
}

TEST_F(ModbusClientTest, WrongEchoOfASingleWriteIsAnInvalidReplyWithTheRequestedValue)
{
    // Writes 200 to 0x4E84, which is 20100, while the echo says 201. The mismatch makes the reply
    // invalid, and the event reports the requested value 200, not the echoed one.
    TModbusTransaction t = transaction({1, 6, 0x4E, 0x84, 0, 200}, {1, 6, 0x4E, 0x84, 0, 201});
    std::uint16_t address = 0, value = 0;
    TReplyStatus status = rsSuccess;
    client.OnSingleRegisterWrite = [&](TModbusClient*, const TTransactionInfo& info, std::uint16_t a,
                                       std::uint16_t v) {
        address = a;
        value = v;
        status = info.ReplyStatus;
    };
    client.processTransaction(t);
    EXPECT_EQ(status, rsInvalidReply);
    EXPECT_EQ(address, 20100);
    EXPECT_EQ(value, 200);
}

TEST_F(ModbusClientTest, TimeoutStillRaisesTheTypedEventThenTransactionProcessed)
{
    // No reply bytes and status rsTimeout. The typed event still fires with the requested count of
    // 3 and 3 values, logged with status 0, and OnTransactionProcessed follows it with command 3
    // and no custom flag.
    TModbusTransaction t = transaction({1, 3, 0, 0, 0, 3}, {}, rsTimeout);
    std::vector<std::string> log;
    client.OnHoldingRegistersRead = [&](TModbusClient*, const TTransactionInfo& info, std::uint16_t,
                                        std::uint16_t count, const TModbusClient::TRegValues& v) {
        log.push_back("read " + std::to_string(count) + " " + std::to_string(v.size()) + " "
            + std::to_string(info.ReplyStatus));
    };
    client.OnTransactionProcessed = [&](TModbusClient*, const TTransactionInfo&, std::uint8_t command, bool custom) {
        log.push_back("processed " + std::to_string(command) + (custom ? " custom" : ""));
    };
    client.processTransaction(t);
    EXPECT_EQ(log, (std::vector<std::string>{"read 3 3 0", "processed 3"}));
}

// Every handler logs what it gets in one line. In this log, status 5 is what a well-formed reply
// gets and 3 what a malformed one gets.
TEST_F(ModbusClientTest, OtherFunctionCodes)
{
    std::vector<std::string> log;
    client.OnCoilsRead = [&](TModbusClient*, const TTransactionInfo& info, std::uint16_t, std::uint16_t,
                             const TModbusClient::TBitValues& bits) {
        std::string s = "coils " + std::to_string(info.ReplyStatus) + " ";
        for (bool b : bits)
            s += b ? '1' : '0';
        log.push_back(s);
    };
    client.OnExceptionStatusRead = [&](TModbusClient*, const TTransactionInfo&, const TModbusClient::TBitValues& bits) {
        std::string s = "status ";
        for (bool b : bits)
            s += b ? '1' : '0';
        log.push_back(s);
    };
    client.OnDiagnostics = [&](TModbusClient*, const TTransactionInfo& info, TModbusClient::TDiagnosticAction a,
                               std::uint16_t result) {
        log.push_back("diag " + std::to_string(a) + " " + std::to_string(result) + " " + std::to_string(info.ReplyStatus));
    };
    client.OnMultipleCoilsWrite = [&](TModbusClient*, const TTransactionInfo& info, std::uint16_t, std::uint16_t count,
                                      const TModbusClient::TBitValues& bits) {
        log.push_back("coils written " + std::to_string(count) + " " + std::to_string(bits[0]) + std::to_string(bits[9])
            + " " + std::to_string(info.ReplyStatus));
    };
    client.OnServerIdentificationReport = [&](TModbusClient*, const TTransactionInfo& info, int count,
                                              const TModbusClient::TServerIdentificationData& data) {
        log.push_back("id " + std::to_string(count) + " " + std::string(data.begin(), data.end()) + " "
            + std::to_string(info.ReplyStatus));
    };
    client.OnSingleRegisterMaskWrite = [&](TModbusClient*, const TTransactionInfo& info, std::uint16_t a,
                                           std::uint16_t andMask, std::uint16_t orMask) {
        log.push_back("mask " + std::to_string(a) + " " + std::to_string(andMask) + " " + std::to_string(orMask) + " "
            + std::to_string(info.ReplyStatus));
    };
    client.OnMultipleRegistersReadWrite = [&](TModbusClient*, const TTransactionInfo& info, std::uint16_t,
                                              std::uint16_t readCount, const TModbusClient::TRegValues& read,
                                              std::uint16_t, std::uint16_t, const TModbusClient::TRegValues& written) {
        log.push_back("rw " + std::to_string(readCount) + " " + std::to_string(read[0]) + " "
            + std::to_string(written[0]) + " " + std::to_string(info.ReplyStatus));
    };
    client.OnCustomTransactionComplete = [&](TModbusClient*, const TTransactionInfo& info, std::uint8_t command,
                                             const std::string& request, const std::string& response) {
        log.push_back("custom " + std::to_string(command) + " " + std::to_string(request.size()) + " "
            + std::to_string(response.size()) + " " + std::to_string(info.ServerAddress));
    };

    // Coils: 10 bits, least significant bit of each byte first.
    TModbusTransaction coils = transaction({1, 1, 0, 0, 0, 10}, {1, 1, 2, 0b00000101, 0b10});
    // Coil bytes are read least significant bit first: 0b00000101 gives 1,0,1,0,0,0,0,0 and 0b10
    // gives 0,1, so the log shows 1010000001.
    client.processTransaction(coils);
    TModbusTransaction coilsShort = transaction({1, 1, 0, 0, 0, 10}, {1, 1, 1, 0xFF});
    // One data byte for 10 coils is too short, so the event reports 10 zero bits with the
    // malformed status.
    client.processTransaction(coilsShort);
    TModbusTransaction status = transaction({1, 7}, {1, 7, 0b10000001});
    client.processTransaction(status);
    TModbusTransaction diagEcho = transaction({1, 8, 0, 0, 0x12, 0x34}, {1, 8, 0, 0, 0x12, 0x35});
    // Sub-function 0 must echo its data; 0x1235 back for 0x1234 gives action 0, result 0 and the
    // malformed status.
    client.processTransaction(diagEcho);
    TModbusTransaction diagCount = transaction({1, 8, 0, 11, 0, 0}, {1, 8, 0, 11, 0x01, 0x00});
    // Sub-function 11 is reported as action 6, with the two data bytes 0x01 0x00 as result 256.
    client.processTransaction(diagCount);
    TModbusTransaction restartClear = transaction({1, 8, 0, 1, 0xFF, 0}, {1, 8, 0, 1, 0xFF, 0});
    // Sub-function 1 with 0xFF00 is reported as action 2 with result 0.
    client.processTransaction(restartClear);
    TModbusTransaction coilsWritten = transaction({1, 15, 0, 4, 0, 10, 2, 0x01, 0x02}, {1, 15, 0, 4, 0, 10});
    // The written bits come from the request's data: 0x01 sets bit 0 and 0x02 sets bit 9, hence
    // "11" for bits[0] and bits[9].
    client.processTransaction(coilsWritten);
    TModbusTransaction id = transaction({1, 17}, {1, 17, 3, 'R', '4', '7'});
    client.processTransaction(id);
    TModbusTransaction idLost = transaction({1, 17}, {1, 17, 9, 'R'});
    // The byte count promises 9 bytes but only one follows, so the event gets count 0, empty data
    // and the malformed status.
    client.processTransaction(idLost);
    TModbusTransaction mask = transaction({1, 22, 0, 4, 0, 0xF2, 0, 0x25}, {1, 22, 0, 4, 0, 0xF2, 0, 0x25});
    // Address 4 with AND mask 0xF2 (242) and OR mask 0x25 (37) is echoed unchanged, so the reply
    // is good.
    client.processTransaction(mask);
    TModbusTransaction rw = transaction({1, 23, 0, 3, 0, 1, 0, 14, 0, 1, 2, 0, 0xFF}, {1, 23, 2, 0, 0xFE});
    // Reads one register at 3 and writes one at 14 with 0x00FF (255); the reply's one register is
    // 0x00FE (254).
    client.processTransaction(rw);
    TModbusTransaction custom = transaction({1, 0x41, 9, 8, 7}, {1, 0x41, 1});
    // A custom transaction goes to OnCustomTransactionComplete. The sizes logged, 3 and 1, count
    // only the bytes after address and function code, and the CRC is not included.
    custom.Custom = true;
    client.processTransaction(custom);

    EXPECT_EQ(log, (std::vector<std::string>{
                       "coils 5 1010000001",
                       "coils 3 0000000000",
                       "status 10000001",
                       "diag 0 0 3",
                       "diag 6 256 5",
                       "diag 2 0 5",
                       "coils written 10 11 5",
                       "id 3 R47 5",
                       "id 0  3",
                       "mask 4 242 37 5",
                       "rw 1 254 255 5",
                       "custom 65 3 1 1",
                   }));
}

TEST_F(ModbusClientTest, UnknownDiagnosticSubFunctionRaisesAndSkipsTheEvents)
{
    // Sub-function 3 is not one the client decodes, so processTransaction raises before either
    // event is fired.
    TModbusTransaction t = transaction({1, 8, 0, 3, 0, 0}, {1, 8, 0, 3, 0, 0});
    int events = 0;
    client.OnDiagnostics = [&](auto&&...) { ++events; };
    client.OnTransactionProcessed = [&](auto&&...) { ++events; };
    EXPECT_EQ(errorOf([&] { client.processTransaction(t); }), "Diagnostic action was not recognized");
    EXPECT_EQ(events, 0);
}

TEST_F(ModbusClientTest, FileRecords)
{
    TModbusFileRecordList records;
    // A starting record of 9999 is refused at add. SetRegister(2) is refused because a record
    // added with length 2 has only registers 0 and 1.
    EXPECT_EQ(errorOf([&] { records.add(4, 9999, 2); }), "Starting register index is invalid (9999)");
    records.add(4, 1, 2);
    records.add(3, 9, 1);
    EXPECT_EQ(errorOf([&] { records.item(0).SetRegister(2, 0); }), "Register index is invalid (2)");
    std::vector<std::uint16_t> read;
    TReplyStatus status = rsTimeout;
    client.OnFileRecordRead = [&](TModbusClient*, const TTransactionInfo& info, TModbusFileRecordList& list) {
        status = info.ReplyStatus;
        read.clear();
        for (int i = 0; i < list.count(); ++i)
            for (std::uint16_t v : list.item(i).Registers())
                read.push_back(v);
    };
    // Two sub-requests of 7 bytes each (reference type 6, file, record, length): file 4 record 1
    // length 2, then file 3 record 9 length 1. The reply's sub-responses carry lengths 5 and 3 and
    // give 1, 2, 3.
    const TBytes request{1, 20, 14, 6, 0, 4, 0, 1, 0, 2, 6, 0, 3, 0, 9, 0, 1};
    TModbusTransaction good = transaction(request, {1, 20, 10, 5, 6, 0, 1, 0, 2, 3, 6, 0, 3});
    client.processTransaction(good);
    EXPECT_EQ(status, rsSuccess);
    EXPECT_EQ(read, (std::vector<std::uint16_t>{1, 2, 3}));
    // A reference type of 7 in the reply instead of 6 makes it invalid.
    TModbusTransaction badReference = transaction(request, {1, 20, 10, 5, 7, 0, 1, 0, 2, 3, 6, 0, 3});
    client.processTransaction(badReference);
    EXPECT_EQ(status, rsInvalidReply);

    // The write reply must repeat the request byte for byte.
    records.item(0).SetRegister(0, 0x0102);
    int writes = 0;
    // The list in the event is built from the transaction's bytes. This write request holds one
    // record, so count is 1.
    client.OnFileRecordWrite = [&](TModbusClient*, const TTransactionInfo& info, TModbusFileRecordList& list) {
        status = info.ReplyStatus;
        writes = list.count();
        read.assign(list.item(0).Registers().begin(), list.item(0).Registers().end());
    };
    const TBytes writeRequest{1, 21, 11, 6, 0, 4, 0, 1, 0, 2, 1, 2, 0, 0};
    TModbusTransaction echoed = transaction(writeRequest, writeRequest);
    client.processTransaction(echoed);
    EXPECT_EQ(status, rsSuccess);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(read, (std::vector<std::uint16_t>{0x0102, 0}));
    TBytes altered = writeRequest;
    altered.back() = 1;
    // A reply that differs from the request in one byte is invalid.
    TModbusTransaction differs = transaction(writeRequest, altered);
    client.processTransaction(differs);
    EXPECT_EQ(status, rsInvalidReply);
}

TEST_F(ModbusClientTest, ConsecutiveFailuresCountAttempts)
{
    int raised = 0;
    client.OnConsecutiveTimeoutLimitExceed = [&](TModbusClient*) { ++raised; };
    // Failed attempts are counted, not transactions, and the event fires once the count passes the
    // limit.
    client.SetMaxConsecutiveTimeouts(5);
    TModbusTransaction silent = transaction({1, 3, 0, 0, 0, 1}, {}, rsTimeout, 3);
    client.processTransaction(silent);
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(client.consecutiveFailures(), 3u);
    // 3 + 3 = 6 attempts pass 5, so the event fires once and the count starts over at 0.
    client.processTransaction(silent);
    EXPECT_EQ(raised, 1) << "six failed attempts pass five";
    EXPECT_EQ(client.consecutiveFailures(), 0u);

    TModbusTransaction broken = transaction({1, 3, 0, 0, 0, 1}, {}, rsInvalidFrame, 2);
    client.processTransaction(broken);
    TModbusTransaction answered = transaction({1, 3, 0, 0, 0, 1}, {1, 0x83, 2}, rsException);
    client.processTransaction(answered);
    EXPECT_EQ(client.consecutiveFailures(), 0u) << "any answer resets the count";

    // With a limit of 0 every failure raises, whatever its attempt count.
    client.SetMaxConsecutiveTimeouts(0);
    client.processTransaction(broken);
    client.processTransaction(silent);
    EXPECT_EQ(raised, 3) << "limit 0: every failure raises";

    // A negative limit is stored as -1, and at -1 the event is no longer raised.
    client.SetMaxConsecutiveTimeouts(-7);
    EXPECT_EQ(client.MaxConsecutiveTimeouts(), -1);
    client.processTransaction(silent);
    EXPECT_EQ(raised, 3);
}
