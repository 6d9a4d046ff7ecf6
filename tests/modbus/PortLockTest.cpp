// One program on a port: every open takes a lock on the device besides the
// exclusive mode, so a second open (two programs, or two connections in one)
// is refused even as root, and told who holds the port.
#include "ModbusTestSupport.h"

#include "modbus/ModbusError.h"
#include "modbus/PortHolder.h"
#include "modbus/SerialPort.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// The refusal of an open, or nothing when the port opened.
std::optional<EModbusError> refusal(TSerialPort& port, const std::string& path)
{
    try {
        port.open(path);
    } catch (const EModbusError& e) {
        return e;
    }
    return std::nullopt;
}

std::string thisProgram()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name + " (pid " + std::to_string(::getpid()) + ")";
}
} // namespace

TEST(PortLock, ASecondOpenIsRefusedWithTheHolderNamed)
{
    TPtyPair pty;
    TSerialPort holder;
    holder.open(pty.slavePath);
    // Twice: the first refusal must not have loosened the holder's lock or its exclusive mode.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        TSerialPort second;
        const std::optional<EModbusError> e = refusal(second, pty.slavePath);
        ASSERT_TRUE(e.has_value()) << "two opens of " << pty.slavePath << " were both taken";
        EXPECT_STREQ(e->what(), "Could not open serial port");
        EXPECT_EQ(e->systemError(), EBUSY);
        // As root the exclusive mode lets the open through and the lock refuses it;
        // as anyone else the open itself is refused. Either way the holder is named.
        EXPECT_EQ(e->detail().rfind(pty.slavePath + ": ", 0), 0u) << e->detail();
        EXPECT_NE(e->detail().find("in use by " + thisProgram()), std::string::npos) << e->detail();
        EXPECT_FALSE(second.isOpen());
    }
    // The holder still has the line.
    writeAll(pty.master, {0x01, 0x03});
    ASSERT_TRUE(holder.waitForCharacter(1000));
    std::uint8_t got[4] = {};
    EXPECT_EQ(holder.readAvailable(got, sizeof got), 2u);
    // Closed, the port is free for the next program.
    holder.close();
    TSerialPort next;
    EXPECT_FALSE(refusal(next, pty.slavePath).has_value());
}

// A lock that no program of ours holds (another tool that locks the device):
// the holder is still found by the device's inode.
TEST(PortLock, AnyLockOnTheDeviceNamesItsHolder)
{
    TPtyPair pty;
    const int other = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const std::optional<TPortHolder> holder = TPortHolder::find(pty.slavePath);
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid(), ::getpid());
    EXPECT_EQ(holder->text(), thisProgram());
    ::close(other);
    // The lock went with the descriptor: nobody holds it now.
    EXPECT_FALSE(TPortHolder::find(pty.slavePath).has_value());
    EXPECT_FALSE(TPortHolder::find("/dev/no-such-port-r47").has_value());
}

// The kernel's lock table: the device as hex major:minor, the inode in
// decimal; a waiting process ("->") and a lock with no process (an open-file
// lock, or a holder outside this namespace) name nobody.
TEST(PortLock, TheLockTableIsReadByDeviceAndInode)
{
    const std::string table = "1: FLOCK  ADVISORY  WRITE 4242 00:19:5 0 EOF\n"
                              "1: -> FLOCK  ADVISORY  WRITE 4343 00:19:5 0 EOF\n"
                              "2: -> FLOCK  ADVISORY  WRITE 4444 00:19:7 0 EOF\n"
                              "3: POSIX  ADVISORY  WRITE 77 fd:01:7 0 EOF\n"
                              "4: OFDLCK ADVISORY  WRITE -1 00:19:9 0 EOF\n"
                              "5: FLOCK  ADVISORY  WRITE 0 00:19:11 0 EOF\n"
                              "6: FLOCK  ADVISORY  WRITE 55 00:19:70 0 EOF\n"
                              "7: FLOCK  ADVISORY  WRITE 66 00:19:8x 0 EOF\n"
                              "garbage\n";
    const struct {
        dev_t device;
        ino_t inode;
        pid_t holder; // 0: nobody
    } cases[] = {
        {makedev(0, 25), 5, 4242},  {makedev(0, 25), 7, 0},  {makedev(0xfd, 1), 7, 77}, {makedev(0, 19), 5, 0},
        {makedev(0, 25), 9, 0},     {makedev(0, 25), 11, 0}, {makedev(0, 25), 70, 55},  {makedev(0, 25), 8, 0},
        {makedev(0xfd, 1), 70, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(major(c.device)) + ":" + std::to_string(minor(c.device)) + ":" +
                     std::to_string(c.inode));
        const std::optional<pid_t> pid = TPortHolder::lockHolder(table, c.device, c.inode);
        EXPECT_EQ(pid.value_or(0), c.holder);
    }
}
