/*
 * Maps a baud-rate ordinal to bits per second through a table kept in enumeration order.
 */
#include "modbus/ModbusTypes.h"

std::uint32_t baudRateValue(TBaudRate rate)
{
    static constexpr std::uint32_t rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400,
        19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return rate < brCustom ? rates[rate] : 0;
}
