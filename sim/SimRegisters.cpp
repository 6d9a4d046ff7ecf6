#include "sim/SimRegisters.h"

#include "link/ControllerRegisters.h"

#include <algorithm>
#include <iterator>

namespace {

namespace R = ControllerRegisters;

constexpr std::uint16_t firstHeld = R::imageFirst;
constexpr std::uint16_t lastHeld = R::imageLast;

// Default parameter block 32201..32280: a 220/380 V, 60 Hz set.
constexpr std::uint16_t defaultParameters[] = {
    190, 250, 5,                     // mains: min V, max V, confirmation s
    190, 5, 250, 5, 5,               // generator: min V, delay, max V, delay, delay before load
    570, 5, 630, 5,                  // frequency min (x10), delay, max (x10), delay
    0, 40, 250, 10,                  // mains breaker type, CT ratio /5, max load A, overload delay
    3, 3, 5, 10, 30,                 // start wait, attempts, crank time, interval, cooling
    1, 1, 0, 0, 0, 2, 0, 0, 2,       // auxiliary inputs 1..3: function, sense, delay
    0, 0, 2, 0, 0, 2, 0, 0, 2,       // auxiliary inputs 4..6
    0,                               // 32240
    3, 4, 9, 0, 0, 0,                // auxiliary outputs 1..6
    10,                              // choke time
    1, 45, 95, 5,                    // temperature sensor, preheat, max temp, delay
    0, 0, 0, 0,                      // 32252..32255
    0, 120, 500, 2000,               // speed sensor, teeth, crank cut-out rpm, max rpm
    1, 250, 15, 0, 5,                // maintenance warning, interval h, supervision delay, water level, delay
    1,                               // engine type
    0, 0, 0,                         // 32266..32268
    600, 630, 0,                     // weekly start
    480, 1080, 0,                    // working hours
    0,                               // 32275
    1080, 1260, 0,                   // peak hours
    0, 0,                            // 32279, 32280
};
static_assert(std::size(defaultParameters) == R::parameterCount);

} // namespace

TSimRegisters::TSimRegisters()
{
    std::copy(std::begin(defaultParameters), std::end(defaultParameters), regs_.begin() + (R::parameterFirst - firstHeld));
}

std::uint16_t TSimRegisters::reg(std::uint16_t number) const
{
    if (number < firstHeld || number > lastHeld)
        return 0;
    return regs_[number - firstHeld];
}

void TSimRegisters::setReg(std::uint16_t number, std::uint16_t value)
{
    if (number < firstHeld || number > lastHeld)
        return;
    regs_[number - firstHeld] = value;
}

void TSimRegisters::setParameter(std::uint16_t number, std::uint16_t value)
{
    setReg(number, static_cast<std::uint16_t>(isProtected(number) ? value | 0x8000 : value));
}

bool TSimRegisters::protect(std::uint16_t number)
{
    if (number < R::parameterFirst || number >= R::parameterFirst + R::parameterCount)
        return false;
    protected_[number - R::parameterFirst] = true;
    setParameter(number, reg(number));
    return true;
}

bool TSimRegisters::isProtected(std::uint16_t number) const
{
    return number >= R::parameterFirst && number < R::parameterFirst + R::parameterCount
           && protected_[number - R::parameterFirst];
}
