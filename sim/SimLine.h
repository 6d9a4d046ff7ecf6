#pragma once
#include "sim/SimReply.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class TSimController;

// The simulated controllers on one line: a multi-drop RS-485 bus, or the bus
// behind a gateway. A request goes to the unit whose address it carries; a
// broadcast (address 0) reaches every unit and is answered by none; a request
// for an address no unit holds meets silence, as on a real bus. Every
// transport serves a line, even of one unit, and every clock drives one.
//
// A unit is looked up by its current address on each request, so changing a
// unit's address moves it on the line at once. Two units with one address
// would both answer on a real bus; add() refuses that.
//
// Not thread-safe: use it from the thread that owns the servers.
class TSimLine {
public:
    TSimLine();
    // A line of one unit, which the caller owns.
    explicit TSimLine(TSimController& unit);
    ~TSimLine();
    TSimLine(const TSimLine&) = delete;
    TSimLine& operator=(const TSimLine&) = delete;

    // Adds a unit the caller owns; false when its address is already on the line.
    bool add(TSimController& unit);
    // Adds a unit of the line's own at this address; nullptr when the address
    // is taken or outside 1..247.
    TSimController* addUnit(std::uint8_t address);
    // The unit at this address, or nullptr.
    TSimController* unit(std::uint8_t address) const;
    const std::vector<TSimController*>& units() const { return units_; }

    // What the line sends back for one request, faults of the addressed unit
    // applied. A broadcast is executed by every unit and answered by none.
    TSimReply serve(std::uint8_t address, const std::vector<std::uint8_t>& pdu);

    // Time for every unit of the line.
    void advance(std::chrono::milliseconds elapsed);
    void followRealTime(std::int64_t monotonicMs);
    void forgetRealTime();

private:
    std::vector<TSimController*> units_;
    std::vector<std::unique_ptr<TSimController>> owned_;
};
