// termios2 lives in the kernel's own header, which clashes with <termios.h>:
// this file is the only one that includes it.
#include "modbus/SerialLineSettings.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

// Starts from the descriptor's current termios2, so fields not set here keep their values; returns
// the errno of whichever ioctl fails first.
int applySerialLineSettings(int fd, const TSerialLineSettings& s)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return errno;
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF
        | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Clearing CBAUD for output and input (shifted by IBSHIFT) and then setting BOTHER makes the
    // kernel take c_ispeed and c_ospeed as plain numbers, such as 250000, not only the standard
    // rates.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= CLOCAL | CREAD | BOTHER | (BOTHER << IBSHIFT);
    tio.c_cflag |= s.dataBits == db7 ? CS7 : CS8;
    if (s.parity != psNone) {
        tio.c_cflag |= PARENB;
        // INPCK was cleared with the other input flags, so parity checking is on exactly when
        // parity is.
        tio.c_iflag |= INPCK;
        if (s.parity == psOdd)
            tio.c_cflag |= PARODD;
    }
    if (s.stopBits == sb2)
        tio.c_cflag |= CSTOPB;
    if (s.flowControl == fcRtsCts)
        tio.c_cflag |= CRTSCTS;
    tio.c_ispeed = s.baudRate;
    tio.c_ospeed = s.baudRate;
    // With VMIN and VTIME both 0, a read returns at once with whatever is queued, possibly
    // nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &tio) != 0)
        return errno;
    return 0;
}
