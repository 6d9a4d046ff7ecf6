#pragma once
// Which rows the overview shows, in which order: the units that need the
// operator (in alarm, silent, or on a line that is down) first, alarms
// before silence, then by name; only those that match the filter. Plain
// logic, so the overview's model only applies the order it is given.
#include "fleet/FleetUnitStatus.h"

#include <QString>

#include <span>
#include <vector>

class TFleetOrder {
public:
    // The indices of the rows to show, in order.
    static std::vector<std::size_t> arrange(std::span<const TFleetUnitStatus> rows, const QString& filter);
    // Every word of the filter (any case) is found in the row's name, line,
    // state or mode text; an empty filter matches every row.
    static bool matches(const TFleetUnitStatus& row, const QString& filter);
    // Where a row goes before any name: 0 in alarm, 1 silent or its line
    // down, 2 the rest. Rows of one rank are ordered by name.
    static int rank(const TFleetUnitStatus& row);
};
