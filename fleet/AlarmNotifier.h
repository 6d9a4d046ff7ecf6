#pragma once
// Where the fleet's events are told as they happen: the desktop's
// notifications in the window, a broker under the gateway, a list in tests.
#include "fleet/FleetEvent.h"

class TAlarmNotifier {
public:
    virtual ~TAlarmNotifier() = default;
    virtual void notify(const TFleetEvent& event) = 0;
};
