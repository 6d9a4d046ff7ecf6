#pragma once
// The fleet in the window: the registry's units polled in the background on
// the program's lines (shared with the panel's link), the overview that shows
// them, and the desktop notifications of their alarms. Polling starts when the
// overview is first shown and goes on while the program runs, so an alarm is
// told even with the overview closed. A unit double-clicked in the overview is
// handed to the window for its panel.
#include "fleet/DesktopNotifier.h"
#include "fleet/FleetPoller.h"
#include "fleet/RegistryUnit.h"

#include <QObject>

#include <vector>

class QWidget;
class TFleetOverview;
class TLinePool;

class TFleetMonitor : public QObject {
    Q_OBJECT
public:
    TFleetMonitor(TLinePool& pool, QWidget* window);
    ~TFleetMonitor() override;

    // The units to poll from now on; those that did not change go on as they were.
    void setUnits(const std::vector<TRegistryUnit>& units);
    const std::vector<TRegistryUnit>& units() const { return m_units; }
    // Shows the overview (and starts the polling).
    void show();
    // Where events are told besides the alarm log (the desktop unless replaced).
    void setNotifier(TAlarmNotifier* notifier) { m_poller.setNotifier(notifier); }

    TFleetPoller& poller() { return m_poller; }
    TFleetOverview& overview() { return *m_overview; }

signals:
    void unitChosen(const TRegistryUnit& unit);

private:
    std::vector<TRegistryUnit> m_units;
    std::vector<std::size_t> m_registryRow; // per poller index, the unit's place in m_units
    TDesktopNotifier m_desktop;
    TFleetPoller m_poller;
    TFleetOverview* m_overview;
};
