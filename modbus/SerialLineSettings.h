#pragma once
#include "modbus/ModbusTypes.h"

#include <cstdint>

// Line settings as the port layer applies them.
struct TSerialLineSettings {
    std::uint32_t baudRate = 19200;
    TDataBits dataBits = db8;
    TParityScheme parity = psEven;
    TStopBits stopBits = sb1;
    TFlowControl flowControl = fcNone;
};

// Puts the descriptor in raw mode with these settings through termios2, so that
// any bit rate works. Returns 0 or the errno of the failure. A descriptor that is
// not a serial line (a pseudo-terminal) ignores what it cannot do.
int applySerialLineSettings(int fd, const TSerialLineSettings& settings);
