// Interoperability: an independent Modbus RTU server (libmodbus) on the far
// end of a pseudo-terminal, our master on the near end.
#if defined(R47_HAVE_LIBMODBUS)
#include "ModbusTestSupport.h"

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"

#include <gtest/gtest.h>
#include <modbus.h>

namespace {

class LibmodbusServer {
public:
    explicit LibmodbusServer(const std::string& device)
    {
        // The line is 19200 baud, even parity, 8 data bits and 1 stop bit, and the server answers
        // only as unit 1.
        context_ = modbus_new_rtu(device.c_str(), 19200, 'E', 8, 1);
        // The mapping holds 64 coils, 64 discrete inputs, 100 holding registers and no input
        // registers, so any request that reaches past register 99 is answered with an exception.
        mapping_ = modbus_mapping_new(64, 64, 100, 0);
        // A throw here comes before the thread starts, so there is no thread left to join.
        if (!context_ || !mapping_ || modbus_set_slave(context_, 1) != 0 || modbus_connect(context_) != 0)
            throw std::runtime_error("libmodbus server did not start");
        // A 50 ms bound makes modbus_receive return regularly so the loop can see stop_; with no
        // bound it could wait for a request forever and the join in the destructor would hang.
        modbus_set_indication_timeout(context_, 0, 50000);
        thread_ = std::thread([this] { run(); });
    }
    ~LibmodbusServer()
    {
        // The context and mapping are freed only after the join, because run uses both until it
        // returns.
        stop_ = true;
        thread_.join();
        modbus_close(context_);
        modbus_free(context_);
        modbus_mapping_free(mapping_);
    }
    std::uint16_t reg(int address) const
    {
        // The reply thread writes the same table, so reads from the test thread take the same
        // lock.
        std::lock_guard lock(lock_);
        return mapping_->tab_registers[address];
    }
    void setReg(int address, std::uint16_t value)
    {
        std::lock_guard lock(lock_);
        mapping_->tab_registers[address] = value;
    }

private:
    void run()
    {
        std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop_) {
            // Timeouts and requests that are not answered give a length that is not positive, and
            // the loop simply waits again.
            const int length = modbus_receive(context_, query);
            if (length > 0) {
                std::lock_guard lock(lock_);
                // The lock is held for the whole reply, so the test never sees a multi-register
                // write half applied.
                modbus_reply(context_, query, length, mapping_);
            }
        }
    }

    modbus_t* context_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    mutable std::mutex lock_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class Interop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook keeps a reference to pty.master, so pty must outlive the connection.
        hookTo(connection, pty.master);
        connection.SetReceiveTimeout(500);
        connection.Open();
        client.SetConnection(&connection);
        // Each finished transaction adds exactly one status, and waitResult counts on that.
        client.OnTransactionProcessed = [this](TModbusClient*, const TTransactionInfo& info, std::uint8_t, bool) {
            statuses.push_back(info.ReplyStatus);
        };
    }
    void TearDown() override { connection.Close(); }
    TReplyStatus waitResult()
    {
        // With two statuses already recorded, this waits for a third and returns statuses[2]; on
        // timeout it returns rsTimeout after the failed expectation.
        const std::size_t want = statuses.size() + 1;
        EXPECT_TRUE(waitFor([&] { return statuses.size() >= want; }));
        return statuses.size() >= want ? statuses[want - 1] : rsTimeout;
    }

    // Member order matters: pty is built first so that the server can open its slave path, and
    // destruction runs in reverse.
    TPtyPair pty;
    LibmodbusServer server{pty.slavePath};
    TModbusConnection connection;
    TModbusClient client;
    std::vector<TReplyStatus> statuses;
};

} // namespace

TEST_F(Interop, RegistersWrittenAndReadBack)
{
    client.WriteMultipleRegisters(10, {0x1111, 0x2222, 0xFFFF});
    ASSERT_EQ(waitResult(), rsSuccess);
    EXPECT_EQ(server.reg(11), 0x2222);
    client.WriteSingleRegister(20, 0xBEEF);
    ASSERT_EQ(waitResult(), rsSuccess);
    EXPECT_EQ(server.reg(20), 0xBEEF);

    std::vector<std::uint16_t> read;
    client.OnHoldingRegistersRead = [&](TModbusClient*, const TTransactionInfo&, std::uint16_t, std::uint16_t,
                                        const TModbusClient::TRegValues& values) { read = values; };
    client.ReadHoldingRegisters(10, 11);
    ASSERT_EQ(waitResult(), rsSuccess);
    // The read covers registers 10 to 20: 10 to 12 as written, 13 to 19 still zero, and 20 as
    // written.
    EXPECT_EQ(read, (std::vector<std::uint16_t>{0x1111, 0x2222, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0xBEEF}));

    // Registers 95 to 104 run past the last register, 99.
    client.ReadHoldingRegisters(95, 10);
    EXPECT_EQ(waitResult(), rsException) << "past the server's 100 registers";
}

TEST_F(Interop, OtherFunctionCodes)
{
    server.setReg(3, 0x0012);
    client.MaskWriteSingleRegister(3, 0x00F2, 0x0025);
    ASSERT_EQ(waitResult(), rsSuccess);
    EXPECT_EQ(server.reg(3), 0x0017) << "(0x12 AND 0xF2) OR (0x25 AND NOT 0xF2)";

    std::vector<std::uint16_t> read;
    client.OnMultipleRegistersReadWrite = [&](TModbusClient*, const TTransactionInfo&, std::uint16_t, std::uint16_t,
                                              const TModbusClient::TRegValues& values, std::uint16_t, std::uint16_t,
                                              const TModbusClient::TRegValues&) { read = values; };
    // This reads 2 registers from 3 and writes one at 4, so it reads back 0x0017 and the new
    // 0x4444.
    client.ReadWriteMultipleRegisters(3, 2, 4, {0x4444});
    ASSERT_EQ(waitResult(), rsSuccess);
    EXPECT_EQ(read, (std::vector<std::uint16_t>{0x0017, 0x4444})) << "the write happens before the read";

    std::vector<bool> coils;
    client.OnCoilsRead = [&](TModbusClient*, const TTransactionInfo&, std::uint16_t, std::uint16_t,
                             const TModbusClient::TBitValues& bits) { coils = bits; };
    client.WriteMultipleCoils(2, {true, false, true, true, false, false, false, false, true});
    ASSERT_EQ(waitResult(), rsSuccess);
    client.WriteSingleCoil(0, true);
    ASSERT_EQ(waitResult(), rsSuccess);
    client.ReadCoils(0, 11);
    ASSERT_EQ(waitResult(), rsSuccess);
    // Coil 0 was set alone, coil 1 was never written, and coils 2 to 10 hold the nine bits written
    // above.
    EXPECT_EQ(coils, (std::vector<bool>{true, false, true, false, true, true, false, false, false, false, true}));

    int idLength = 0;
    client.OnServerIdentificationReport = [&](TModbusClient*, const TTransactionInfo&, int count,
                                              const TModbusClient::TServerIdentificationData&) { idLength = count; };
    client.ReportServerIdentification();
    ASSERT_EQ(waitResult(), rsSuccess);
    EXPECT_GT(idLength, 2);
}
#endif
