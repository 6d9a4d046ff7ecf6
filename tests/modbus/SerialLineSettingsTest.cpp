// Reads the settings back through termios2; <asm/termbits.h> cannot share a
// file with <termios.h>, so this test lives on its own.
#include "modbus/SerialLineSettings.h"

#include <asm/termbits.h>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

TEST(SerialLineSettings, AnyRateAndTheFramingReachTheLine)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    char name[128];
    ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
    const int slave = open(name, O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);

    // A pseudo-terminal always keeps 8 data bits and no parity generation
    // (CS8, PARENB clear); everything else sticks as on a real line.
    const struct {
        TSerialLineSettings settings;
        tcflag_t cflagSet, cflagClear, iflagSet;
    } cases[] = {
        {{14400, db7, psOdd, sb2, fcRtsCts}, PARODD | CSTOPB | CRTSCTS, 0, INPCK},
        {{256000, db8, psEven, sb1, fcNone}, CS8, PARODD | CSTOPB | CRTSCTS, INPCK},
        {{31250, db8, psNone, sb1, fcRtsToggle}, CS8, PARODD | CSTOPB | CRTSCTS, 0},
    };
    for (const auto& c : cases) {
        // Mark/space parity left behind by another program must not survive.
        struct termios2 before {};
        ASSERT_EQ(ioctl(slave, TCGETS2, &before), 0);
        before.c_cflag |= CMSPAR;
        ASSERT_EQ(ioctl(slave, TCSETS2, &before), 0);
        ASSERT_EQ(ioctl(slave, TCGETS2, &before), 0);
        ASSERT_NE(before.c_cflag & CMSPAR, 0u) << "the line keeps mark/space parity";
        ASSERT_EQ(applySerialLineSettings(slave, c.settings), 0);
        struct termios2 tio {};
        ASSERT_EQ(ioctl(slave, TCGETS2, &tio), 0);
        EXPECT_EQ(tio.c_ospeed, c.settings.baudRate);
        EXPECT_EQ(tio.c_ispeed, c.settings.baudRate);
        EXPECT_EQ(tio.c_cflag & c.cflagSet, c.cflagSet) << c.settings.baudRate;
        EXPECT_EQ(tio.c_cflag & c.cflagClear, 0u) << c.settings.baudRate;
        EXPECT_EQ(tio.c_cflag & CMSPAR, 0u) << c.settings.baudRate;
        EXPECT_EQ(tio.c_iflag & INPCK, c.iflagSet) << "parity checking follows the parity";
        EXPECT_EQ(tio.c_iflag & (ICRNL | IXON), 0u) << "CR and XON bytes pass unchanged";
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw: no line editing, no echo";
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        EXPECT_EQ(tio.c_cc[VMIN], 0);
    }
    close(slave);
    close(master);
}
