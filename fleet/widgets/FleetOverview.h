#pragma once
// "Visão geral": every registered unit on one screen, one row each (the ones
// in alarm or silent first), a filter by text, and the alarm log under it
// with its CSV export. Double-clicking a row asks for that unit in the main
// panel. It shows the poller's rows; whoever owns the poller tells it what
// changed (unitChanged, eventAdded).
#include "fleet/FleetEvent.h"

#include <QTimer>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class TFleetPoller;
class TFleetTableModel;

class TFleetOverview : public QWidget {
    Q_OBJECT
public:
    explicit TFleetOverview(TFleetPoller& poller, QWidget* parent = nullptr);

    void unitChanged(std::size_t unit);
    void eventAdded(const TFleetEvent& event);
    // The poller's units were replaced (a new registry).
    void unitsReplaced();

    TFleetTableModel& model() { return *m_model; }
    // "12 geradores · 1 em alarme · 2 sem resposta"
    QString summaryText() const;
    // Writes the alarm log as CSV; false with the reason in the user's words.
    bool exportAlarmLog(const QString& path, QString* error) const;

signals:
    // The operator double-clicked this unit (the poller's index).
    void unitChosen(std::size_t unit);

private:
    void showSummary();
    void appendLogRow(const TFleetEvent& event);
    void exportClicked();

    // The columns fit their contents once values are in; changed rows and the
    // summary are shown again at most this often.
    static constexpr int fitAfterMs = 1000;
    static constexpr int summaryAfterMs = 500;
    void showChanges();
    std::vector<std::size_t> m_changed; // units whose rows changed since they were last shown

    TFleetPoller& m_poller;
    QTimer m_fit;
    QTimer m_summaryDue;
    bool m_fitted = false;
    TFleetTableModel* m_model;
    QLineEdit* m_filter;
    QTableView* m_table;
    QTableWidget* m_log;
    QPushButton* m_export;
    QLabel* m_summary;
};
