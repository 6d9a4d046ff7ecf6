#include "link/PortOpenFailure.h"

#include <gtest/gtest.h>

#include <cerrno>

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
    for (const auto& c : cases) {
        EXPECT_EQ(TPortOpenFailure::reason(c.errnum), c.reason) << c.errnum;
        EXPECT_EQ(TPortOpenFailure::text(QStringLiteral("/dev/ttyUSB9"), c.errnum).toStdString(), c.text) << c.errnum;
    }
}
