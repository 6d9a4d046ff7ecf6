/*
 * Checks at construction that CLOCK_MONOTONIC resolves 1 ms or finer, throws EModbusError
 * otherwise, and records the resolution in nanoseconds.
 */
#include "modbus/SystemClockResolutionEnhancer.h"

#include "modbus/ModbusError.h"

#include <ctime>

TSystemClockResolutionEnhancer::TSystemClockResolutionEnhancer()
{
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0 || resolution.tv_sec > 0 || resolution.tv_nsec > 1000000)
        throw EModbusError("Failed to enhance system clock resolution");
    resolutionNs_ = resolution.tv_nsec;
}

TSystemClockResolutionEnhancer::~TSystemClockResolutionEnhancer() = default;
