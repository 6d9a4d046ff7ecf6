#pragma once
// The fleet overview's rows: the poller's units in the order TFleetOrder
// gives (the ones that need the operator first), filtered by the overview's
// text. A unit's reply rewrites its one row; the order is worked out again
// only when a unit changes rank (alarm, silent, the rest) or the filter changes,
// so a hundred units polled every few seconds cost the window little.
#include "fleet/FleetUnitStatus.h"

#include <QAbstractTableModel>

#include <vector>

class TFleetPoller;

class TFleetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn : int {
        name, link, state, mode, alarm, mainsVoltage, generatorVoltage, frequency, current, power,
        battery, hourMeter, maintenance, lastReply, columnCount_
    };

    explicit TFleetTableModel(TFleetPoller& poller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setFilter(const QString& filter);
    const QString& filter() const { return m_filter; }
    // The poller's index of the unit on this row.
    std::size_t unitAt(int row) const { return m_order.at(static_cast<std::size_t>(row)); }
    // The row that shows this unit, or -1 when the filter hides it.
    int rowOf(std::size_t unit) const;

    // The poller's unit changed: its row, or the order when it must move.
    void unitChanged(std::size_t unit);
    // The poller's units were replaced.
    void reset();

    // What a row's cells say, for the view and for tests.
    static QString linkText(const TFleetUnitStatus& status);
    static QString cellText(const TFleetUnitStatus& status, int column);

private:
    void arrange();

    TFleetPoller& m_poller;
    QString m_filter;
    std::vector<std::size_t> m_order;
    std::vector<int> m_rowOf;                // per unit, its row or -1
    std::vector<char> m_rank;                // per unit, its rank when last arranged
};
