// A decoded reply of any content against a request of every function code
// the client handles: the checks must turn every mismatch into a reply
// status, never read out of bounds or throw anything but the documented error.
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "modbus/ModbusError.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusTransaction.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Builds one client over a pseudo-terminal master, so that transactions can be processed without a
// serial device; the static in the entry point creates it once per process.
struct TSetup {
    TSetup()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        connection.SetHookExistingPort(true);
        // The hook hands the pseudo-terminal master's descriptor to the connection as its port
        // handle, and Open then takes it.
        connection.OnGetHookedPortHandle = [this](TModbusConnection*, std::uint32_t& handle) {
            handle = static_cast<std::uint32_t>(master);
        };
        connection.Open();
        client.SetConnection(&connection);
        client.SetMaxConsecutiveTimeouts(2);
        // Touch every value handed to the events.
        client.OnCoilsRead = [](TModbusClient*, const TTransactionInfo&, std::uint16_t, std::uint16_t,
                                 const TModbusClient::TBitValues& v) { sink += v.size(); };
        // Coils, discrete inputs and multiple-coil writes all deliver bit values, so they share
        // one handler.
        client.OnDiscreteInputsRead = client.OnCoilsRead;
        client.OnMultipleCoilsWrite = client.OnCoilsRead;
        client.OnHoldingRegistersRead = [](TModbusClient*, const TTransactionInfo&, std::uint16_t, std::uint16_t,
                                            const TModbusClient::TRegValues& v) {
            for (auto x : v)
                sink += x;
        };
        // Both register reads and multiple-register writes deliver register values, so they share
        // one handler.
        client.OnInputRegistersRead = client.OnHoldingRegistersRead;
        client.OnMultipleRegistersWrite = client.OnHoldingRegistersRead;
        client.OnServerIdentificationReport = [](TModbusClient*, const TTransactionInfo&, int n,
                                                  const TModbusClient::TServerIdentificationData& d) {
            sink += static_cast<unsigned>(n) + d.size();
        };
        client.OnFileRecordRead = [](TModbusClient*, const TTransactionInfo&, TModbusFileRecordList& list) {
            for (int i = 0; i < list.count(); ++i)
                for (auto x : list.item(i).Registers())
                    sink += x;
        };
        client.OnCustomTransactionComplete = [](TModbusClient*, const TTransactionInfo&, std::uint8_t,
                                                 const std::string& a, const std::string& b) { sink += a.size() + b.size(); };
    }
    int master = -1;
    TModbusConnection connection;
    TModbusClient client;
    // Every handler adds what it is given to this counter, so each value passed to an event is
    // actually read; being static lets capture-less lambdas reach it.
    static inline std::size_t sink = 0;
};

// Each entry is an RTU request without its CRC: address 1, then the function code. The input's
// first byte picks one modulo the 17 entries; for example, 20 gives 20 % 17 = 3, the read of 125
// input registers.
const std::vector<std::vector<std::uint8_t>> requests = {
    {1, 1, 0, 0, 0, 19},
    {1, 2, 0, 5, 0, 8},
    {1, 3, 0x7D, 0x65, 0, 50},
    {1, 4, 0, 0, 0, 125},
    {1, 5, 0, 1, 0xFF, 0},
    {1, 6, 0x4E, 0x84, 0, 200},
    {1, 7},
    {1, 8, 0, 0, 0x12, 0x34},
    {1, 8, 0, 11, 0, 0},
    {1, 15, 0, 4, 0, 10, 2, 0x01, 0x02},
    {1, 16, 0, 1, 0, 2, 4, 0, 1, 0, 2},
    {1, 17},
    {1, 20, 14, 6, 0, 4, 0, 1, 0, 2, 6, 0, 3, 0, 9, 0, 1},
    {1, 21, 11, 6, 0, 4, 0, 1, 0, 2, 1, 2, 0, 0},
    {1, 22, 0, 4, 0, 0xF2, 0, 0x25},
    {1, 23, 0, 3, 0, 2, 0, 14, 0, 1, 2, 0, 0xFF},
    {1, 0x41, 9, 8, 7},
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TSetup setup;
    // The first two input bytes are control bytes: one picks the request, the other sets the flags
    // and status.
    if (size < 2)
        return 0;
    const auto& request = requests[data[0] % requests.size()];
    TModbusTransaction t(256);
    for (std::uint8_t b : request)
        t.Request.writeByte(b);
    ModbusFrame::appendChecksum(t.Request, tmRTU);
    t.Custom = request[1] == 0x41;
    // The second byte's top bit sets AnyServerReply, and the byte modulo 6 gives the incoming
    // reply status; for example, 0x85 gives true and 133 % 6 = 1.
    t.AnyServerReply = (data[1] & 0x80) != 0;
    t.Info.ServerAddress = 1;
    t.Info.ReplyStatus = static_cast<TReplyStatus>(data[1] % 6);
    t.Info.Attempts = 1;
    // The remaining bytes, capped at 256, become the reply that processTransaction checks against
    // the chosen request.
    const std::size_t replyLength = std::min<std::size_t>(size - 2, 256);
    for (std::size_t i = 0; i < replyLength; ++i)
        t.Reply.writeByte(data[2 + i]);
    try {
        setup.client.processTransaction(t);
    } catch (const EModbusError&) {
        // Only an unknown diagnostic sub-function may raise here, and the
        // requests above hold none.
        __builtin_trap();
    }
    return 0;
}
