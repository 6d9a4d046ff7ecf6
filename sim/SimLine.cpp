/*
 * Every unit sits in units_ as a plain pointer, and only those addUnit created are also held by
 * owned_, so both kinds are served and driven alike. Requests and time calls walk units_ in the
 * order units were added. Lookup compares each unit's current address, so if two units later come
 * to share one, the earlier-added unit wins.
 */
#include "sim/SimLine.h"

#include "sim/SimController.h"

TSimLine::TSimLine() = default;

TSimLine::TSimLine(TSimController& unit)
{
    units_.push_back(&unit);
}

TSimLine::~TSimLine() = default;

bool TSimLine::add(TSimController& unit)
{
    // this-> is needed because the parameter named unit hides the member function; the check uses
    // the address at the moment of adding.
    if (this->unit(unit.serverAddress()))
        return false;
    units_.push_back(&unit);
    return true;
}

TSimController* TSimLine::addUnit(std::uint8_t address)
{
    if (address < 1 || address > 247 || unit(address))
        return nullptr;
    // owned_ keeps the new unit alive for the line's lifetime, while units_ holds the same pointer
    // for lookup.
    auto controller = std::make_unique<TSimController>();
    controller->setServerAddress(address);
    units_.push_back(controller.get());
    owned_.push_back(std::move(controller));
    return units_.back();
}

TSimController* TSimLine::unit(std::uint8_t address) const
{
    for (TSimController* candidate : units_) {
        if (candidate->serverAddress() == address)
            return candidate;
    }
    return nullptr;
}

TSimReply TSimLine::serve(std::uint8_t address, const std::vector<std::uint8_t>& pdu)
{
    if (address == 0) {
        // Every unit hears a broadcast; none may answer it, whatever its faults.
        for (TSimController* each : units_)
            each->serve(0, pdu);
        return TSimReply{};
    }
    if (TSimController* target = unit(address))
        return target->serve(address, pdu);
    // An empty reply carries no PDU, so the transport sends nothing back.
    return TSimReply{};
}

void TSimLine::advance(std::chrono::milliseconds elapsed)
{
    for (TSimController* each : units_)
        each->advance(elapsed);
}

void TSimLine::followRealTime(std::int64_t monotonicMs)
{
    for (TSimController* each : units_)
        each->followRealTime(monotonicMs);
}

void TSimLine::forgetRealTime()
{
    for (TSimController* each : units_)
        each->forgetRealTime();
}
