/*
 * Checks that TPortOpenFailure maps an errno from opening a serial port to a reason and a
 * Portuguese message led by the port name. The second test holds a real pseudo-terminal with
 * TSerialPort, so the busy text can name this very process, and checks the plain busy text once
 * the port is released.
 */
#include "link/PortOpenFailure.h"
#include "modbus/SerialPort.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

// Why a port would not open, in the window's language, with what to do.
TEST(PortOpenFailure, ReasonsInPortuguese)
{
    const struct {
        int errnum;
        TPortOpenFailure::TReason reason;
        const char* text;
    } cases[] = {
        {ENOENT, TPortOpenFailure::TReason::missing,
         "/dev/ttyUSB9: porta inexistente (adaptador desconectado ou nome errado)"},
        {ENODEV, TPortOpenFailure::TReason::missing,
         "/dev/ttyUSB9: porta inexistente (adaptador desconectado ou nome errado)"},
        {EBUSY, TPortOpenFailure::TReason::busy, "/dev/ttyUSB9: outro programa está usando a porta"},
        {ENOTTY, TPortOpenFailure::TReason::other, "/dev/ttyUSB9: não é uma porta serial"},
        {EIO, TPortOpenFailure::TReason::other, "/dev/ttyUSB9: erro de entrada e saída no dispositivo"},
        // A device that does not exist has no group to name: the usual one is.
        {EACCES, TPortOpenFailure::TReason::permission,
         "/dev/ttyUSB9: permissão negada (o dispositivo pertence ao grupo \"dialout\"; entre nele com "
         "\"sudo adduser $USER dialout\" e abra a sessão de novo)"},
    };
    // Both reason and text are checked per errno; ENOENT and ENODEV share one text.
    for (const auto& c : cases) {
        EXPECT_EQ(TPortOpenFailure::reason(c.errnum), c.reason) << c.errnum;
        EXPECT_EQ(TPortOpenFailure::text(QStringLiteral("/dev/ttyUSB9"), c.errnum).toStdString(), c.text) << c.errnum;
    }
}

// A port held by a program that locks it: the window names that program.
TEST(PortOpenFailure, APortInUseNamesItsHolder)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    // The pseudo-terminal slave gives a device path that opens like a serial port; every setup
    // step must succeed or the test stops.
    ASSERT_TRUE(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0);
    TSerialPort holder;
    holder.open(name);
    // The kernel's name for this process, which the busy text must name.
    std::ifstream comm("/proc/self/comm");
    std::string program;
    std::getline(comm, program);
    EXPECT_EQ(TPortOpenFailure::text(QString::fromLatin1(name), EBUSY),
              QStringLiteral("%1: a porta está em uso pelo %2 (pid %3)")
                  .arg(QString::fromLatin1(name), QString::fromStdString(program))
                  .arg(::getpid()));
    // With the holder gone, nothing names a program and the generic text comes back.
    holder.close();
    EXPECT_EQ(TPortOpenFailure::text(QString::fromLatin1(name), EBUSY),
              QStringLiteral("%1: outro programa está usando a porta").arg(QString::fromLatin1(name)));
    ::close(master);
}
