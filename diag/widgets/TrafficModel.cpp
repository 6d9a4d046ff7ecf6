/*
 * Keeps a deque of the log serials of the rows that pass the filter, in the log's order, and
 * answers the view from the log itself, so a cell's text is only made when the view asks for it.
 * sync() drops rows whose serials fell below the log's first serial and appends the matching ones
 * past m_seen. insertedAt() shifts the serials when the log puts a row in before its end, and
 * reload() starts over. Between syncs the deque can lag the log, so data() returns nothing for a
 * serial that is gone.
 */
#include "diag/widgets/TrafficModel.h"

#include <QBrush>
#include <QColor>
#include <QFontDatabase>

#include <algorithm>

TTrafficModel::TTrafficModel(const TTrafficLog& log, QObject* parent) : QAbstractTableModel(parent), m_log(&log)
{
    reload();
}

void TTrafficModel::sync()
{
    std::size_t gone = 0;
    // Serials are ascending, so the dropped ones are all at the front. For example, with serials
    // 5, 6 and 9 and the log now starting at 7, two rows go.
    while (gone < m_serials.size() && m_serials[gone] < m_log->firstSerial())
        ++gone;
    if (gone > 0) {
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        m_serials.erase(m_serials.begin(), m_serials.begin() + static_cast<std::ptrdiff_t>(gone));
        endRemoveRows();
    }
    std::vector<std::uint64_t> fresh;
    // The scan starts at the first serial not yet looked at, or at the log's first serial if older
    // ones were dropped in the meantime.
    for (std::uint64_t s = std::max(m_seen, m_log->firstSerial()); s < m_log->endSerial(); ++s)
        if (TTrafficLog::matches(m_log->at(s), m_filter))
            fresh.push_back(s);
    m_seen = m_log->endSerial();
    if (fresh.empty())
        return;
    const int first = static_cast<int>(m_serials.size());
    // The whole batch is one insertion.
    beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
    m_serials.insert(m_serials.end(), fresh.begin(), fresh.end());
    endInsertRows();
}

void TTrafficModel::setLog(const TTrafficLog& log)
{
    // Only the pointer changes and the view is not told. The rows stay as they are until sync() or
    // reload().
    m_log = &log;
}

void TTrafficModel::insertedAt(std::uint64_t serial)
{
    // Not yet told to the view: the next sync() takes it with the rest.
    if (serial >= m_seen)
        return;
    // The log grew by one below m_seen, so m_seen moves with it, and every serial at or after the
    // new one moves up one. For example, rows 4, 7 and 8 with an insertion at 7 become 4, 8 and 9,
    // and 7 goes in between them if it matches the filter.
    ++m_seen;
    const auto at = std::lower_bound(m_serials.begin(), m_serials.end(), serial);
    for (auto it = at; it != m_serials.end(); ++it)
        ++*it;
    // A serial already dropped from the front of the log, or one the filter rejects, shifts the
    // other rows but adds none.
    if (serial < m_log->firstSerial() || !TTrafficLog::matches(m_log->at(serial), m_filter))
        return;
    const int row = static_cast<int>(at - m_serials.begin());
    beginInsertRows({}, row, row);
    m_serials.insert(m_serials.begin() + row, serial);
    endInsertRows();
}

void TTrafficModel::reload()
{
    beginResetModel();
    m_serials.clear();
    for (std::uint64_t s = m_log->firstSerial(); s < m_log->endSerial(); ++s)
        if (TTrafficLog::matches(m_log->at(s), m_filter))
            m_serials.push_back(s);
    m_seen = m_log->endSerial();
    endResetModel();
}

void TTrafficModel::setFilter(TTrafficLog::TFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    reload();
}

int TTrafficModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_serials.size());
}

int TTrafficModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TFrameDescription::columnCount;
}

QVariant TTrafficModel::data(const QModelIndex& index, int role) const
{
    // A row past the end of the deque gives no data.
    if (!index.isValid() || index.row() >= static_cast<int>(m_serials.size()))
        return {};
    const std::uint64_t serial = m_serials[static_cast<std::size_t>(index.row())];
    if (serial < m_log->firstSerial() || serial >= m_log->endSerial())
        return {}; // dropped since the last sync
    const TFrameDescription& row = m_log->at(serial);
    switch (role) {
    case Qt::DisplayRole: return row.column(index.column());
    case Qt::TextAlignmentRole:
        if (index.column() == TFrameDescription::elapsedColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        // Error rows are red in every column.
        if (row.category() == TFrameDescription::TCategory::error)
            return QBrush(QColor(0xB0, 0x10, 0x10));
        return {};
    case Qt::FontRole:
        // The bytes column uses the system's fixed-width font, so the hex digits line up.
        if (index.column() == hexColumn)
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return {};
    default: return {};
    }
}

QVariant TTrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return TFrameDescription::columnTitle(section);
    return {};
}
