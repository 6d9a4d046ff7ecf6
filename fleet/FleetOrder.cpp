/*
 * Decides the overview's rows. arrange() keeps the indices of rows containing every filter word,
 * then stable-sorts them by rank, by locale-aware name, and finally by unit address.
 */
#include "fleet/FleetOrder.h"

#include <QRegularExpression>

#include <algorithm>

int TFleetOrder::rank(const TFleetUnitStatus& row)
{
    if (row.alarm)
        return 0;
    if (row.silent || row.linkState == TLinkOpenState::failed)
        return 1;
    return 2;
}

bool TFleetOrder::matches(const TFleetUnitStatus& row, const QString& filter)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = filter.split(spaces, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return true;
    // The fields are joined with line breaks. Filter words hold no whitespace, so no word can
    // match across two fields.
    const QString text = row.name + u'\n' + row.where + u'\n' + row.stateText + u'\n' + row.modeText;
    return std::all_of(words.begin(), words.end(),
                       [&text](const QString& word) { return text.contains(word, Qt::CaseInsensitive); });
}

std::vector<std::size_t> TFleetOrder::arrange(std::span<const TFleetUnitStatus> rows, const QString& filter)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (matches(rows[i], filter))
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [rows](std::size_t a, std::size_t b) {
        const TFleetUnitStatus& x = rows[a];
        const TFleetUnitStatus& y = rows[b];
        if (rank(x) != rank(y))
            return rank(x) < rank(y);
        // localeAwareCompare orders names as the user's locale does, which need not match plain
        // code-point order.
        if (const int byName = QString::localeAwareCompare(x.name, y.name); byName != 0)
            return byName < 0;
        // Equal rank and name fall back to the address: two units named alike at 1 and 3 show 1
        // first.
        return x.unit < y.unit;
    });
    return order;
}
