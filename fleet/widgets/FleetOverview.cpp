/*
 * Builds the fleet overview window: a filter box over a table backed by TFleetTableModel, a
 * splitter holding the alarm log and its export button, and a summary line. The owner reports
 * changes through unitChanged and eventAdded. unitChanged only collects indexes and arms a
 * single-shot timer; showChanges then hands the collected units to the model, refreshes the
 * summary and, once values are in, fits the columns a second later. unitsReplaced rebuilds the
 * rows and the log from the poller after a new registry.
 */
#include "fleet/widgets/FleetOverview.h"

#include "fleet/AlarmLog.h"
#include "fleet/FleetPoller.h"
#include "fleet/widgets/FleetTableModel.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// Qt::Window makes this a top-level window of its own, while the parent still owns it.
TFleetOverview::TFleetOverview(TFleetPoller& poller, QWidget* parent)
    : QWidget(parent, Qt::Window), m_poller(poller), m_model(new TFleetTableModel(poller, this))
{
    setObjectName(QStringLiteral("FleetOverview"));
    setWindowTitle(QStringLiteral("Visão geral da frota"));
    resize(1200, 640);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("FleetFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filtrar por nome, conexão, estado ou modo"));
    m_filter->setClearButtonEnabled(true);
    // The filter changes how many rows are shown, so the summary's "no filtro" count is redone at
    // once rather than on the timer.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->setFilter(text);
        showSummary();
    });

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("FleetTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Sized to the contents now and then, not on every reply: sizing to the
    // contents measures every row of the column each time a cell changes.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Fires once, started from showChanges when the first row has values, so the columns fit real
    // figures and not empty cells.
    m_fit.setSingleShot(true);
    m_fit.setInterval(fitAfterMs);
    connect(&m_fit, &QTimer::timeout, m_table, &QTableView::resizeColumnsToContents);
    // The summary line counts every unit: once per moment, not once per reply.
    m_summaryDue.setSingleShot(true);
    m_summaryDue.setInterval(summaryAfterMs);
    connect(&m_summaryDue, &QTimer::timeout, this, &TFleetOverview::showChanges);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The index row is a view row; unitAt turns it into the poller's index, which the signal
        // carries.
        if (index.isValid())
            emit unitChosen(m_model->unitAt(index.row()));
    });

    m_log = new QTableWidget(0, 4, this);
    m_log->setObjectName(QStringLiteral("AlarmLog"));
    m_log->setHorizontalHeaderLabels({QStringLiteral("Hora"), QStringLiteral("Gerador"), QStringLiteral("Evento"),
                                      QStringLiteral("Estado")});
    m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_log->verticalHeader()->hide();
    m_log->horizontalHeader()->setStretchLastSection(true);

    m_export = new QPushButton(QStringLiteral("Exportar alarmes (CSV)..."), this);
    m_export->setObjectName(QStringLiteral("ExportAlarmLog"));
    connect(m_export, &QPushButton::clicked, this, &TFleetOverview::exportClicked);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("FleetSummary"));

    auto* logPane = new QWidget(this);
    auto* logLayout = new QVBoxLayout(logPane);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->addWidget(new QLabel(QStringLiteral("Registro de alarmes"), logPane));
    logLayout->addWidget(m_log);
    logLayout->addWidget(m_export, 0, Qt::AlignRight);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_table);
    splitter->addWidget(logPane);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(splitter);
    layout->addWidget(m_summary);

    for (const TFleetEvent& event : poller.alarmLog().events())
        appendLogRow(event);
    showSummary();
}

void TFleetOverview::unitChanged(std::size_t unit)
{
    // Rows are redrawn a few times a second, not once per reply: a hundred
    // units answer within moments of each other, and each redraw costs more
    // than all their replies.
    if (std::find(m_changed.begin(), m_changed.end(), unit) == m_changed.end())
        m_changed.push_back(unit);
    // Started only when idle, so a steady stream of replies cannot keep pushing the redraw back:
    // changes show at most 500 ms after the first of them.
    if (!m_summaryDue.isActive())
        m_summaryDue.start();
}

void TFleetOverview::showChanges()
{
    // Takes the list and leaves it empty in one step: units {3, 7} are redrawn, and the next timer
    // starts from nothing.
    for (const std::size_t unit : std::exchange(m_changed, {}))
        m_model->unitChanged(unit);
    showSummary();
    // Row 0 having values is taken as the sign that figures are in. m_fitted makes the fit happen
    // once per set of units; unitsReplaced clears it.
    if (!m_fitted && m_model->rowCount() > 0 && m_poller.status(m_model->unitAt(0)).hasValues) {
        m_fitted = true;
        m_fit.start();
    }
}

void TFleetOverview::eventAdded(const TFleetEvent& event)
{
    appendLogRow(event);
}

void TFleetOverview::unitsReplaced()
{
    // Indexes collected for the old units mean nothing for the new ones, and the model reset
    // rebuilds the order from the poller.
    m_changed.clear();
    m_model->reset();
    m_fitted = false;
    m_table->resizeColumnsToContents();
    // The log table is refilled from the poller's alarm log rather than kept.
    m_log->setRowCount(0);
    for (const TFleetEvent& event : m_poller.alarmLog().events())
        appendLogRow(event);
    showSummary();
}

QString TFleetOverview::summaryText() const
{
    std::size_t alarms = 0;
    std::size_t silent = 0;
    // Counts every unit the poller has, filtered or not; a unit whose link failed to open counts
    // as silent, the same rule the model uses for its grey rows.
    for (std::size_t i = 0; i < m_poller.size(); ++i) {
        const TFleetUnitStatus& s = m_poller.status(i);
        alarms += s.alarm ? 1 : 0;
        silent += (s.silent || s.linkState == TLinkOpenState::failed) ? 1 : 0;
    }
    QString text = QStringLiteral("%1 %2 · %3 em alarme · %4 sem resposta")
                       .arg(m_poller.size())
                       .arg(m_poller.size() == 1 ? QStringLiteral("gerador") : QStringLiteral("geradores"))
                       .arg(alarms)
                       .arg(silent);
    // Only with a filter, e.g. "12 geradores · 1 em alarme · 2 sem resposta · 3 no filtro".
    if (!m_model->filter().isEmpty())
        text += QStringLiteral(" · %1 no filtro").arg(m_model->rowCount());
    return text;
}

void TFleetOverview::showSummary()
{
    m_summary->setText(summaryText());
}

void TFleetOverview::appendLogRow(const TFleetEvent& event)
{
    // The newest on top; the table keeps what the log keeps.
    m_log->insertRow(0);
    const QString cells[] = {TAlarmLog::timeText(event.time), event.unit, event.kindText(), event.stateText};
    for (int column = 0; column < 4; ++column)
        m_log->setItem(0, column, new QTableWidgetItem(cells[column]));
    // Trims from the bottom, the oldest rows, so the table never holds more than
    // TAlarmLog::maxEvents rows.
    while (static_cast<std::size_t>(m_log->rowCount()) > TAlarmLog::maxEvents)
        m_log->removeRow(m_log->rowCount() - 1);
}

bool TFleetOverview::exportAlarmLog(const QString& path, QString* error) const
{
    // The alarm log writes the file itself; only the message is put into the window's words here.
    const TAtomicFile::TError result = m_poller.alarmLog().save(path);
    if (result.failed() && error)
        *error = QStringLiteral("O registro de alarmes não foi gravado em %1: %2").arg(path, result.reason());
    return !result.failed();
}

void TFleetOverview::exportClicked()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar alarmes"),
                                                      QStringLiteral("alarmes.csv"),
                                                      QStringLiteral("CSV (*.csv)"));
    // An empty path means the dialog was cancelled: nothing is written or reported.
    if (path.isEmpty())
        return;
    QString error;
    if (!exportAlarmLog(path, &error))
        QMessageBox::warning(this, QStringLiteral("Exportar alarmes"), error);
}
