/*
 * Checks the serial Modbus connection object: its default settings, how its setters validate input
 * and what else they change, how opening a device by name or by a hooked descriptor succeeds or
 * fails, and the order of its open and close events. Most tests use a pseudo-terminal pair, so no
 * serial hardware is needed. The hooked fixture drives the connection through the
 * pseudo-terminal's master descriptor, while other tests open the slave side by its path. Failures
 * are compared by their fixed message text, often through errorOf, which yields "(no error)" when
 * nothing is thrown.
 */
#include "ModbusTestSupport.h"

#include "modbus/ModbusConnection.h"
#include "modbus/ModbusError.h"
#include "modbus/ModbusTransaction.h"
#include "modbus/SerialPort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// A connection on the master side of a fresh pseudo-terminal.
class HookedConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hooks the connection to the master descriptor before each test, so a later Open in these
        // tests works on that descriptor rather than on a device opened by name.
        hookTo(connection, pty.master);
    }

    // Declared before the connection, so it is built first and destroyed last: the connection is
    // torn down while the descriptor it hooked is still open.
    TPtyPair pty;
    TModbusConnection connection;
};

} // namespace

TEST(ModbusConnection, Defaults)
{
    TModbusConnection c;
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(c.BaudRate(), br19200);
    EXPECT_EQ(c.ConnectionMode(), cmClient);
    EXPECT_EQ(c.CustomBaudRate(), 19200u);
    EXPECT_EQ(c.DataBits(), db8);
    EXPECT_TRUE(c.DTREnabled());
    EXPECT_FALSE(c.EchoQueryBeforeReply());
    EXPECT_EQ(c.FlowControl(), fcNone);
    EXPECT_FALSE(c.HookExistingPort());
    EXPECT_EQ(c.InputBufferSize(), 1024);
    EXPECT_EQ(c.MaxRetries(), 1u);
    EXPECT_EQ(c.OutputBufferSize(), 1024);
    EXPECT_EQ(c.Parity(), psEven);
    EXPECT_EQ(c.Port(), "COM1");
    EXPECT_EQ(c.ReceiveTimeout(), 1000u);
    EXPECT_EQ(c.RefetchDelay(), 0u);
    EXPECT_TRUE(c.RTSEnabled());
    EXPECT_EQ(c.RTSHoldDelay(), 0u);
    EXPECT_EQ(c.SendTimeout(), 1000u);
    EXPECT_EQ(c.SilentInterval(), 4u);
    EXPECT_EQ(c.StopBits(), sb1);
    EXPECT_EQ(c.ThreadPriority(), tpNormal);
    EXPECT_EQ(c.TransmissionMode(), tmRTU);
    EXPECT_EQ(c.TurnaroundDelay(), 100u);
    // Four character times at 19200 baud with 8 data bits, even parity and one stop bit come to
    // ceil(4 × 10 × 1000 / 19200) = 3 ms, which is raised to the 16 ms floor.
    EXPECT_EQ(c.silentIntervalTime(), 16u);
}

TEST(ModbusConnection, CustomBaudRateSelectsCustomOnlyWhenChangedAndRefusesZero)
{
    TModbusConnection c;
    // Setting the custom rate to the value it already holds leaves the selected rate alone; only a
    // different value switches BaudRate to brCustom.
    c.SetCustomBaudRate(19200);
    EXPECT_EQ(c.BaudRate(), br19200) << "same value: nothing changes";
    c.SetSilentInterval(40);
    // The silent interval follows the newly selected custom rate at once.
    c.SetCustomBaudRate(1200);
    EXPECT_EQ(c.BaudRate(), brCustom);
    EXPECT_EQ(c.silentIntervalTime(), 334u) << "ceil(10 × 40 × 1000 / 1200)";
    // A zero rate throws, and the custom rate stays at its previous value of 1200.
    EXPECT_EQ(errorOf([&] { c.SetCustomBaudRate(0); }), "Custom baud rate must be greater than 0");
    EXPECT_EQ(c.CustomBaudRate(), 1200u);
}

TEST(ModbusConnection, MaxRetriesZeroIsRefusedAndKeepsTheOldValue)
{
    TModbusConnection c;
    c.SetMaxRetries(3);
    // The accepted range runs up to the largest 32-bit unsigned value, and a refused value leaves
    // 3 in place.
    EXPECT_EQ(errorOf([&] { c.SetMaxRetries(0); }), "Value must be between 1 and 4294967295");
    EXPECT_EQ(c.MaxRetries(), 3u);
}

TEST(ModbusConnection, PortNames)
{
    // COMn maps to /dev/ttyS(n-1), so COM12 becomes ttyS11. A full path is kept as it is, and a
    // bare name gets /dev/ in front. COMX has no number, so it is handled as a bare name.
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"ttyACM0", "/dev/ttyACM0"},
        {"COMX", "/dev/COMX"},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(TSerialPort::devicePath(name), path) << name;
}

TEST(ModbusConnection, OpeningAMissingPortFailsBeforeAnythingIsOpen)
{
    TModbusConnection c;
    c.SetPort("/dev/r47-no-such-port");
    std::vector<std::string> events;
    c.OnBeforeOpen = [&](TModbusConnection*) { events.push_back("before"); };
    c.OnAfterOpen = [&](TModbusConnection*) { events.push_back("after"); };
    try {
        c.Open();
        FAIL() << "opened";
    } catch (const EModbusError& e) {
        EXPECT_STREQ(e.what(), "Could not open serial port");
        // The error keeps the errno of the failed open, and its detail names the path that was
        // tried.
        EXPECT_EQ(e.systemError(), ENOENT);
        EXPECT_NE(e.detail().find("/dev/r47-no-such-port"), std::string::npos);
    }
    // Only OnBeforeOpen fires: the failure comes before the port is open, so OnAfterOpen is never
    // reached and Active stays false.
    EXPECT_EQ(events, std::vector<std::string>{"before"});
    EXPECT_FALSE(c.Active());
}

TEST(ModbusConnection, PermissionDeniedIsToldApartFromAMissingDevice)
{
    TPtyPair pty;
    // Only the owner may now open the slave side, so an unprivileged process gets EACCES.
    ASSERT_EQ(chmod(pty.slavePath.c_str(), 0600), 0);
    // The open runs as an unprivileged user, in a child process when we are root.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit status 3 is used if dropping root fails, so the test fails rather than opening as
        // root, where the permission bits would not apply.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        TSerialPort port;
        try {
            port.open(pty.slavePath);
        } catch (const EModbusError& e) {
            // The error must carry EACCES and a detail that mentions dialout; this is what sets it
            // apart from the ENOENT of a missing device.
            const bool told = std::string(e.what()) == "Could not open serial port" && e.systemError() == EACCES
                && e.detail().find("dialout") != std::string::npos;
            _exit(told ? 0 : 1);
        }
        // Reaching this line means the open succeeded, which is reported as exit status 2.
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong error, 2: opened, 3: could not drop privileges";
}

TEST(ModbusConnection, ARegularFileIsNotASerialPort)
{
    char path[] = "/tmp/r47-not-a-port-XXXXXX";
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file. The file is closed at
    // once, so only its path is used.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    TModbusConnection c;
    c.SetPort(path);
    // A path that exists but is a regular file still fails with the open error and leaves the
    // connection inactive.
    EXPECT_EQ(errorOf([&] { c.Open(); }), "Could not open serial port");
    EXPECT_FALSE(c.Active());
    unlink(path);
}

TEST(ModbusConnection, OpensAPseudoTerminalByNameExclusively)
{
    TPtyPair pty;
    TModbusConnection c;
    c.SetPort(QString::fromStdString(pty.slavePath));
    c.SetBaudRate(br256000); // not a POSIX rate: goes through termios2
    ASSERT_NO_THROW(c.Open());
    EXPECT_TRUE(c.Active());
    // The exclusivity check runs only without root, since root may still open a terminal that is
    // held exclusively.
    if (geteuid() != 0) {
        const int second = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_LT(second, 0) << "the port is held exclusively";
        EXPECT_EQ(errno, EBUSY);
        if (second >= 0)
            ::close(second);
    }
    c.Close();
    EXPECT_FALSE(c.Active());
}

TEST_F(HookedConnection, SettingsThatNeedAClosedPortAreRefusedWhileOpen)
{
    connection.Open();
    ASSERT_TRUE(connection.Active());
    const char* const message = "Connection must NOT be active for the requested action to be performed";
    // Each case pairs the value the hooked connection already holds, which must pass, with a
    // different value, which must throw while the port is open.
    const struct {
        const char* name;
        std::function<void()> same;
        std::function<void()> changed;
    } cases[] = {
        {"ConnectionMode", [&] { connection.SetConnectionMode(cmClient); }, [&] { connection.SetConnectionMode(cmServer); }},
        {"DTREnabled", [&] { connection.SetDTREnabled(true); }, [&] { connection.SetDTREnabled(false); }},
        {"FlowControl", [&] { connection.SetFlowControl(fcNone); }, [&] { connection.SetFlowControl(fcRtsCts); }},
        {"HookExistingPort", [&] { connection.SetHookExistingPort(true); }, [&] { connection.SetHookExistingPort(false); }},
        {"InputBufferSize", [&] { connection.SetInputBufferSize(1024); }, [&] { connection.SetInputBufferSize(2048); }},
        {"OutputBufferSize", [&] { connection.SetOutputBufferSize(1024); }, [&] { connection.SetOutputBufferSize(8); }},
        {"Port", [&] { connection.SetPort("COM1"); }, [&] { connection.SetPort("COM2"); }},
        {"RTSEnabled", [&] { connection.SetRTSEnabled(true); }, [&] { connection.SetRTSEnabled(false); }},
        {"TransmissionMode", [&] { connection.SetTransmissionMode(tmRTU); }, [&] { connection.SetTransmissionMode(tmASCII); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf(c.same), "(no error)") << c.name;
        EXPECT_EQ(errorOf(c.changed), message) << c.name;
    }
    // The refused changes left the earlier values in place, so Port is still the default COM1 and
    // the mode is still RTU.
    EXPECT_EQ(connection.Port(), "COM1");
    EXPECT_EQ(connection.TransmissionMode(), tmRTU);
}

TEST_F(HookedConnection, LineSettingsChangeLiveAndRecomputeTheSilentInterval)
{
    connection.Open();
    connection.SetSilentInterval(40);
    EXPECT_EQ(connection.silentIntervalTime(), 21u); // ceil(10 × 40 × 1000 / 19200)
    // Bits per character here are data plus parity plus stop bits. At 1200 baud, 8E1 is 10 bits,
    // giving 334 ms; 8N1 is 9, giving 300; 8N2 is 10, giving 334 again; 7N2 is 9, giving 300. Each
    // setter recomputes the interval while the port is open.
    connection.SetBaudRate(br1200);
    EXPECT_EQ(connection.silentIntervalTime(), 334u);
    connection.SetParity(psNone);
    EXPECT_EQ(connection.silentIntervalTime(), 300u);
    connection.SetStopBits(sb2);
    EXPECT_EQ(connection.silentIntervalTime(), 334u);
    connection.SetDataBits(db7);
    EXPECT_EQ(connection.silentIntervalTime(), 300u);
    // Thread priority can be changed while the port is open, without closing it.
    connection.SetThreadPriority(tpLowest);
    EXPECT_TRUE(connection.Active());
}

TEST_F(HookedConnection, EventsComeInOrderAndActiveChangesAfterThem)
{
    std::vector<std::string> events;
    connection.OnBeforeOpen = [&](TModbusConnection* c) { events.push_back(c->Active() ? "before-open:on" : "before-open:off"); };
    connection.OnAfterOpen = [&](TModbusConnection* c) { events.push_back(c->Active() ? "after-open:on" : "after-open:off"); };
    connection.OnBeforeClose = [&](TModbusConnection* c) { events.push_back(c->Active() ? "before-close:on" : "before-close:off"); };
    connection.OnAfterClose = [&](TModbusConnection* c) { events.push_back(c->Active() ? "after-close:on" : "after-close:off"); };
    connection.Open();
    connection.Close();
    // Active turns true only after OnAfterOpen returns, and false only after OnAfterClose returns.
    // So both open handlers see it off, and both close handlers see it on.
    EXPECT_EQ(events, (std::vector<std::string>{"before-open:off", "after-open:off", "before-close:on", "after-close:on"}));
    EXPECT_FALSE(connection.Active());
    // Close leaves a hooked descriptor open; F_GETFD returns -1 only for a closed descriptor.
    EXPECT_NE(fcntl(pty.master, F_GETFD), -1) << "a hooked port stays open";
}

TEST_F(HookedConnection, HookWithoutAHandleFails)
{
    // Without a handler there is no descriptor to hook, so Open throws and the connection stays
    // inactive.
    connection.OnGetHookedPortHandle = nullptr;
    EXPECT_EQ(errorOf([&] { connection.Open(); }), "Could not open serial port");
    EXPECT_FALSE(connection.Active());
    // A handler that never writes the handle fails in the same way as having no handler.
    connection.OnGetHookedPortHandle = [](TModbusConnection*, std::uint32_t&) {};
    EXPECT_EQ(errorOf([&] { connection.Open(); }), "Could not open serial port");
}

TEST_F(HookedConnection, CustomRatesAndTwoStopBitsAreAcceptedOnAPseudoTerminal)
{
    // 31250 is not a standard rate, so the custom rate, RTS toggling and two stop bits must all be
    // accepted together when the port opens.
    connection.SetCustomBaudRate(31250);
    connection.SetFlowControl(fcRtsToggle);
    connection.SetStopBits(sb2);
    ASSERT_NO_THROW(connection.Open());
    // Changing the custom rate while the port is open is applied live and does not throw.
    EXPECT_NO_THROW(connection.SetCustomBaudRate(12345));
    EXPECT_TRUE(connection.Active());
}

TEST(ModbusConnection, QueueingOnAClosedConnectionIsRefused)
{
    // The closed state is checked before the transaction is touched, so even nullptr gets the
    // inactive message.
    TModbusConnection c;
    EXPECT_EQ(errorOf([&] { c.queueTransaction(nullptr); }),
        "Connection MUST be active for the requested action to be performed");
}

TEST(ModbusConnection, AWriteNobodyReadsGivesUpAtItsTimeout)
{
    TPtyPair pty;
    TSerialPort port;
    port.hook(pty.master);
    // Far more than the line buffers hold, and the far end never reads.
    const std::vector<std::uint8_t> flood(1 << 20, 0x55);
    // The flood is 1 MiB with a 100 ms limit: the write returns false once the limit passes with
    // bytes still unwritten. A zero-length write returns true without waiting.
    EXPECT_FALSE(port.write(flood.data(), flood.size(), 100));
    EXPECT_TRUE(port.write(flood.data(), 0, 100)) << "nothing to write is written at once";
}
