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
    static constexpr int hexColumn = TFrameDescription::hexColumn;

    explicit TTrafficModel(const TTrafficLog& log, QObject* parent = nullptr);

    // Shows another log from now on: a frozen copy of the one shown (the
    // pause), or the live one again. The rows told to the view are taken to
    // be the same serials in both; sync() then tells what differs.
    void setLog(const TTrafficLog& log);
    const TTrafficLog& log() const { return *m_log; }
    // The log put a row in at 'serial', before rows already there.
    void insertedAt(std::uint64_t serial);
    // The log's serial of a row of the view.
    std::uint64_t serialAt(int row) const { return m_serials[static_cast<std::size_t>(row)]; }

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
    const TTrafficLog* m_log;
    TTrafficLog::TFilter m_filter = TTrafficLog::TFilter::all;
    std::deque<std::uint64_t> m_serials; // of the rows shown, oldest first
    std::uint64_t m_seen = 0;            // the log's serial up to which rows were looked at
};
