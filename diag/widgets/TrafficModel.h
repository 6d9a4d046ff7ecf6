#pragma once
// The traffic monitor's table over its log: the rows the filter keeps, told
// to the view in batches (sync()), so a fast poll costs one insertion per
// batch rather than one per frame. Texts are made only for the cells shown.
#include "diag/TrafficLog.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <deque>

class TTrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Bytes of a frame shown in its cell; the rest is in its tool tip and in
    // the text copied or saved. A 105-byte reply is 315 characters of hex,
    // and laying that out on every repaint would cost more than all else.
    static constexpr std::size_t shownBytes = 16;
    static constexpr int hexColumn = 5;

    explicit TTrafficModel(const TTrafficLog& log, QObject* parent = nullptr);

    // Tells the view about the rows appended to the log and dropped from it
    // since the last call.
    void sync();
    // The log was cleared, or the filter changed: the view starts over.
    void reload();
    void setFilter(TTrafficLog::TFilter filter);
    TTrafficLog::TFilter filter() const { return m_filter; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TTrafficLog& m_log;
    TTrafficLog::TFilter m_filter = TTrafficLog::TFilter::all;
    std::deque<std::uint64_t> m_serials; // of the rows shown, oldest first
    std::uint64_t m_seen = 0;            // the log's serial up to which rows were looked at
};
