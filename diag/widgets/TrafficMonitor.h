#pragma once
// The traffic monitor: every frame of the link in force, in a table, with
// pause, clear, a filter, copy and save as text, and the words of a selected
// read reply decoded register by register. It captures from its creation,
// shown or not, into its bounded log, so opened after a fault it shows the
// fault; closed, that costs one row described per frame. Shown, it tells the
// table about new rows a few times a second, not once per frame.
#include "diag/TrafficLog.h"

#include <QDockWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QSplitter;
class QTableView;
class QTableWidget;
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

    // Everything captured, paused or not.
    const TTrafficLog& log() const { return m_log; }
    // What the table shows: the capture, or its copy frozen by the pause.
    const TTrafficLog& shownLog() const;
    bool paused() const;
    void setPaused(bool paused);
    // Rows captured since the pause froze the view.
    std::uint64_t arrivedWhilePaused() const;
    void setFilter(TTrafficLog::TFilter filter);
    void clear();
    // The rows the filter keeps, as on the clipboard and in a saved file.
    QString text() const;
    bool saveText(const QString& path, QString* error) const;
    // Tells the table now about what waits for the next batch.
    void flush();
    // Selects the table's row 'row' and decodes it.
    void selectRow(int row);

signals:
    // The text file could not be written: the window reports it.
    void saveFailed(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void take(const TFrameEvent& event);
    void inserted(std::uint64_t serial);
    void pauseToggled(bool on);
    void copyText();
    void askAndSave();
    void showCounts();
    void decodeCurrent();

    TFrameBus& m_bus;
    int m_ticket = 0;
    bool m_placed = false;
    TTrafficLog m_log;
    // The rows as they stood when the pause was set; the table shows these meanwhile.
    std::unique_ptr<TTrafficLog> m_frozen;
    // A time-out was put in under its request while paused: the view's serials moved.
    bool m_insertedWhilePaused = false;
    TTrafficModel* m_model = nullptr;
    QSplitter* m_split = nullptr;
    QTableView* m_table = nullptr;
    QTableWidget* m_decode = nullptr;
    QLabel* m_decodeNote = nullptr;
    QCheckBox* m_pause = nullptr;
    QComboBox* m_filter = nullptr;
    QLabel* m_dropped = nullptr;
    QLabel* m_pausedNote = nullptr;
    QTimer* m_batch = nullptr;
};
