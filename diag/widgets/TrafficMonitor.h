#pragma once
// The traffic monitor: every frame of the link in force, in a table, with
// pause, clear, a filter, copy and save as text. It listens to the frame bus
// only while it is shown, so closed it costs the link nothing; and it tells
// the table about new rows a few times a second, not once per frame.
#include "diag/TrafficLog.h"

#include <QDockWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableView;
class QTimer;
class TFrameBus;
class TTrafficModel;

class TTrafficMonitor : public QDockWidget {
    Q_OBJECT
public:
    // How long frames wait before the table is told about them.
    static constexpr int batchMs = 100;

    explicit TTrafficMonitor(TFrameBus& bus, QWidget* parent = nullptr);
    ~TTrafficMonitor() override;

    const TTrafficLog& log() const { return m_log; }
    bool listening() const { return m_ticket != 0; }
    bool paused() const;
    void setPaused(bool paused);
    void setFilter(TTrafficLog::TFilter filter);
    void clear();
    // The rows the filter keeps, as on the clipboard and in a saved file.
    QString text() const;
    bool saveText(const QString& path, QString* error) const;
    // Tells the table now about what waits for the next batch.
    void flush();

signals:
    // The text file could not be written: the window reports it.
    void saveFailed(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void take(const TFrameEvent& event);
    void copyText();
    void askAndSave();
    void showDropped();

    TFrameBus& m_bus;
    int m_ticket = 0;
    bool m_placed = false;
    TTrafficLog m_log;
    TTrafficModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QCheckBox* m_pause = nullptr;
    QComboBox* m_filter = nullptr;
    QLabel* m_dropped = nullptr;
    QTimer* m_batch = nullptr;
};
