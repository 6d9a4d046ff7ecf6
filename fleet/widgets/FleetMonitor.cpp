/*
 * Joins the poller to the overview window: the poller's unit and event callbacks drive the
 * overview, and setUnits maps each polled unit back to its registry row, so a double-click can
 * hand the window the registry unit itself.
 */
#include "fleet/widgets/FleetMonitor.h"

#include "fleet/UnitRegistry.h"
#include "fleet/widgets/FleetOverview.h"

TFleetMonitor::TFleetMonitor(TLinePool& pool, QWidget* window)
    : QObject(window), m_poller(pool), m_overview(new TFleetOverview(m_poller, window))
{
    m_poller.setNotifier(&m_desktop);
    m_poller.onUnitChanged = [this](std::size_t index) { m_overview->unitChanged(index); };
    m_poller.onEvent = [this](const TFleetEvent& event) { m_overview->eventAdded(event); };
    connect(m_overview, &TFleetOverview::unitChosen, this, [this](std::size_t index) {
        // Poller indexes skip units whose link did not parse, so m_registryRow turns a poller
        // index back into its registry row.
        if (index < m_registryRow.size())
            emit unitChosen(m_units.at(m_registryRow[index]));
    });
}

TFleetMonitor::~TFleetMonitor()
{
    // The callbacks capture this and reach m_overview; they are cleared before the monitor's
    // members go.
    m_poller.onUnitChanged = nullptr;
    m_poller.onEvent = nullptr;
}

void TFleetMonitor::setUnits(const std::vector<TRegistryUnit>& units)
{
    m_units = units;
    std::vector<TFleetMember> members;
    m_registryRow.clear();
    for (std::size_t i = 0; i < m_units.size(); ++i)
        if (auto member = TUnitRegistry::fleetMember(m_units[i])) {
            members.push_back(std::move(*member));
            m_registryRow.push_back(i);
        }
    m_poller.reload(members);
    m_overview->unitsReplaced();
}

void TFleetMonitor::show()
{
    if (!m_poller.running())
        m_poller.start();
    m_overview->show();
    m_overview->raise();
    m_overview->activateWindow();
}
