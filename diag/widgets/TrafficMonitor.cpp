/*
 * A dock that captures every frame on the bus into its own TTrafficLog from construction on, shown
 * or not, and displays it through a TTrafficModel, with a pane that decodes the selected read
 * reply. Frames go into the log at once, but the view is told in batches: take() starts a
 * single-shot timer only while the dock is visible, and flush() syncs the model. Pausing copies
 * the log into m_frozen and points the model at the copy while capture goes on. Unpausing points
 * the model back, then syncs, or reloads if the log put a row in under the shown ones.
 */
#include "diag/widgets/TrafficMonitor.h"

#include "diag/RegisterDecode.h"
#include "diag/widgets/TrafficModel.h"
#include "diag/widgets/TrafficRowDelegate.h"
#include "link/FrameBus.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

TTrafficMonitor::TTrafficMonitor(TFrameBus& bus, QWidget* parent)
    : QDockWidget(QStringLiteral("Tráfego"), parent), m_bus(bus)
{
    setObjectName(QStringLiteral("TrafficMonitor"));
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    column->addLayout(bar);

    m_pause = new QCheckBox(QStringLiteral("Pausa"), body);
    m_pause->setObjectName(QStringLiteral("trafficPause"));
    auto* clearButton = new QPushButton(QStringLiteral("Limpar"), body);
    clearButton->setObjectName(QStringLiteral("trafficClear"));
    m_filter = new QComboBox(body);
    m_filter->setObjectName(QStringLiteral("trafficFilter"));
    m_filter->addItem(QStringLiteral("Todos"), static_cast<int>(TTrafficLog::TFilter::all));
    m_filter->addItem(QStringLiteral("Pedidos"), static_cast<int>(TTrafficLog::TFilter::requests));
    m_filter->addItem(QStringLiteral("Respostas"), static_cast<int>(TTrafficLog::TFilter::replies));
    m_filter->addItem(QStringLiteral("Erros e sem resposta"), static_cast<int>(TTrafficLog::TFilter::errors));
    auto* copyButton = new QPushButton(QStringLiteral("Copiar"), body);
    copyButton->setObjectName(QStringLiteral("trafficCopy"));
    auto* saveButton = new QPushButton(QStringLiteral("Salvar como texto..."), body);
    saveButton->setObjectName(QStringLiteral("trafficSave"));
    m_pausedNote = new QLabel(body);
    m_pausedNote->setObjectName(QStringLiteral("trafficPaused"));
    m_dropped = new QLabel(body);
    m_dropped->setObjectName(QStringLiteral("trafficDropped"));
    bar->addWidget(m_pause);
    bar->addWidget(clearButton);
    bar->addWidget(m_filter);
    bar->addWidget(copyButton);
    bar->addWidget(saveButton);
    bar->addWidget(m_pausedNote);
    // The dropped-frames note takes the rest of the bar's width.
    bar->addWidget(m_dropped, 1);

    // The model reads m_log through a pointer, so the rows it shows follow this member.
    m_model = new TTrafficModel(m_log, this);
    m_split = new QSplitter(Qt::Horizontal, body);
    m_split->setObjectName(QStringLiteral("trafficSplit"));
    m_table = new QTableView(m_split);
    m_table->setObjectName(QStringLiteral("trafficTable"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new TTrafficRowDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    // Fixed row heights: the view never measures the rows' texts. Every
    // column can be dragged wider; the bytes, last, hold the whole frame.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is one text line plus 4 pixels.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    // There is one starting width per column, in column order.
    const int widths[TFrameDescription::columnCount] = {92, 34, 40, 60, 100, 90, 260, 450};
    // At least as wide as the header's own text, whatever the font.
    for (int c = 0; c < TFrameDescription::columnCount; ++c)
        m_table->setColumnWidth(c, std::max(widths[c], m_table->horizontalHeader()->sectionSizeHint(c)));
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(false);

    // The words of the selected read reply, one register a row.
    auto* decodePane = new QWidget(m_split);
    auto* decodeColumn = new QVBoxLayout(decodePane);
    decodeColumn->setContentsMargins(0, 0, 0, 0);
    m_decodeNote = new QLabel(QStringLiteral("Selecione uma resposta de leitura para ver seus registros."), decodePane);
    m_decodeNote->setObjectName(QStringLiteral("trafficDecodeNote"));
    m_decodeNote->setWordWrap(true);
    // The decode table has four columns, matching the labels and widths below.
    m_decode = new QTableWidget(0, 4, decodePane);
    m_decode->setObjectName(QStringLiteral("trafficDecode"));
    m_decode->setHorizontalHeaderLabels(
        {QStringLiteral("Registro"), QStringLiteral("Significado"), QStringLiteral("Valor"), QStringLiteral("Palavra")});
    m_decode->verticalHeader()->hide();
    m_decode->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_decode->setWordWrap(false);
    m_decode->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_decode->verticalHeader()->setDefaultSectionSize(m_decode->fontMetrics().height() + 4);
    const int decodeWidths[] = {60, 220, 140, 110};
    for (int c = 0; c < 4; ++c)
        m_decode->setColumnWidth(c, std::max(decodeWidths[c], m_decode->horizontalHeader()->sectionSizeHint(c)));
    decodeColumn->addWidget(m_decodeNote);
    decodeColumn->addWidget(m_decode, 1);
    m_split->addWidget(m_table);
    m_split->addWidget(decodePane);
    // The table gets three parts of any extra width for the pane's one, starting at 900 and 400
    // pixels.
    m_split->setStretchFactor(0, 3);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({900, 400});
    column->addWidget(m_split, 1);
    setWidget(body);
    // Small enough to leave the panel room when docked under it.
    body->setMinimumHeight(80);
    resize(1100, 320);

    m_batch = new QTimer(this);
    m_batch->setSingleShot(true);
    m_batch->setInterval(batchMs);
    // The batch timer ends in flush(), which tells the view about everything appended since the
    // last batch.
    connect(m_batch, &QTimer::timeout, this, &TTrafficMonitor::flush);
    connect(clearButton, &QPushButton::clicked, this, &TTrafficMonitor::clear);
    connect(copyButton, &QPushButton::clicked, this, &TTrafficMonitor::copyText);
    connect(saveButton, &QPushButton::clicked, this, &TTrafficMonitor::askAndSave);
    connect(m_pause, &QCheckBox::toggled, this, &TTrafficMonitor::pauseToggled);
    // Changing the filter rebuilds the rows, so the decode pane is redrawn from whichever row is
    // current afterwards.
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] {
        m_model->setFilter(static_cast<TTrafficLog::TFilter>(m_filter->currentData().toInt()));
        decodeCurrent();
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TTrafficMonitor::decodeCurrent);
    // The log calls back with the serial of a row it put in before its end; inserted() decides
    // whether the model hears of it now.
    m_log.onInserted = [this](std::uint64_t serial) { inserted(serial); };
    showCounts();
    // From now on, shown or not.
    m_ticket = m_bus.subscribe([this](const TFrameEvent& e) { take(e); });
}

TTrafficMonitor::~TTrafficMonitor()
{
    // The subscription made in the constructor ends here, so the bus stops calling take() on this
    // dock.
    m_bus.unsubscribe(m_ticket);
}

void TTrafficMonitor::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    // Floating the first time, it opens just under the window, as wide as it allows.
    if (!m_placed && isFloating() && parentWidget()) {
        m_placed = true;
        const QRect window = parentWidget()->window()->frameGeometry();
        const QScreen* screen = parentWidget()->screen();
        // The dock's left edge meets the window's, just below the window's frame, as wide as the
        // window if that is wider, at the dock's own height.
        QRect where(window.left(), window.bottom() + 1, std::max(width(), window.width()), height());
        // If that area runs off the screen's usable area, the dock is moved up until its bottom
        // sits on the area's bottom.
        if (screen && !screen->availableGeometry().contains(where))
            where.moveBottom(screen->availableGeometry().bottom());
        setGeometry(where);
    }
    // What was captured while it was closed.
    flush();
    // A paused table is left where the user had it.
    if (!paused())
        m_table->scrollToBottom();
}

const TTrafficLog& TTrafficMonitor::shownLog() const
{
    return m_model->log();
}

bool TTrafficMonitor::paused() const
{
    return m_pause->isChecked();
}

void TTrafficMonitor::setPaused(bool paused)
{
    m_pause->setChecked(paused);
}

std::uint64_t TTrafficMonitor::arrivedWhilePaused() const
{
    // This counts the frames appended to the live log since the copy was made: the live end serial
    // less the copy's.
    return m_frozen ? m_log.endSerial() - m_frozen->endSerial() : 0;
}

void TTrafficMonitor::setFilter(TTrafficLog::TFilter filter)
{
    m_filter->setCurrentIndex(m_filter->findData(static_cast<int>(filter)));
}

void TTrafficMonitor::take(const TFrameEvent& event)
{
    // Frames are appended even while paused; the table shows the frozen copy, and this log keeps
    // capturing.
    m_log.append(event);
    // Closed, the rows wait in the log; the table is told when it is shown.
    if (isVisible() && !m_batch->isActive())
        m_batch->start();
}

void TTrafficMonitor::inserted(std::uint64_t serial)
{
    // While paused, the model shows the copy, whose serials do not move. The shift is only
    // remembered, and the unpause then reloads.
    if (m_frozen)
        m_insertedWhilePaused = true;
    else
        m_model->insertedAt(serial);
}

void TTrafficMonitor::pauseToggled(bool on)
{
    if (on) {
        // The table holds still on a copy; the capture goes on in the log.
        m_model->sync();
        m_frozen = std::make_unique<TTrafficLog>(m_log);
        // The copied callback would call inserted() on this monitor; the copy gets none.
        m_frozen->onInserted = nullptr;
        m_insertedWhilePaused = false;
        m_model->setLog(*m_frozen);
    } else {
        // The model goes back to the live log, taking the serials already told to the view to hold
        // there too.
        m_model->setLog(m_log);
        m_frozen.reset();
        // Rows told to the view keep their serials unless a time-out went in under one of them.
        if (m_insertedWhilePaused) {
            m_model->reload();
            decodeCurrent();
        } else {
            m_model->sync();
        }
        // After an unpause the table jumps to the newest frames.
        m_table->scrollToBottom();
    }
    showCounts();
}

void TTrafficMonitor::flush()
{
    // flush() is also called directly, from showEvent(), so a pending batch is stopped here and
    // does not run a second time.
    m_batch->stop();
    // While paused the table holds still; only the counts move.
    if (!m_frozen) {
        QScrollBar* scroll = m_table->verticalScrollBar();
        // This is read before the sync, because the added rows raise the maximum. A table that was
        // at its end stays at the end.
        const bool atEnd = scroll->value() >= scroll->maximum();
        m_model->sync();
        if (atEnd)
            m_table->scrollToBottom();
    }
    showCounts();
}

void TTrafficMonitor::selectRow(int row)
{
    m_table->selectRow(row);
    // The current index drives the decode pane through currentRowChanged.
    m_table->setCurrentIndex(m_model->index(row, 0));
}

void TTrafficMonitor::clear()
{
    // Both logs are cleared, so the copy stays in step for the unpause, and the model starts over
    // on whichever log it shows.
    m_log.clear();
    if (m_frozen)
        m_frozen->clear();
    m_model->reload();
    decodeCurrent();
    showCounts();
}

QString TTrafficMonitor::text() const
{
    // The text covers the log being shown (the frozen copy while paused) and only the rows the
    // current filter keeps.
    return shownLog().text(m_model->filter());
}

bool TTrafficMonitor::saveText(const QString& path, QString* error) const
{
    return shownLog().saveText(path, m_model->filter(), error);
}

void TTrafficMonitor::copyText()
{
    QApplication::clipboard()->setText(text());
}

void TTrafficMonitor::askAndSave()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar tráfego como texto"),
                                                      QStringLiteral("trafego.txt"),
                                                      QStringLiteral("Texto (*.txt);;Todos os arquivos (*)"));
    // A cancelled file dialog gives an empty path, and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveText(path, &error))
        emit saveFailed(QStringLiteral("Não foi possível gravar %1: %2").arg(path, error));
}

void TTrafficMonitor::showCounts()
{
    const std::uint64_t dropped = shownLog().dropped();
    // The note is empty while nothing has been dropped.
    const QString text = dropped == 0 ? QString() : QStringLiteral("%1 quadros mais antigos descartados").arg(dropped);
    // The label is set only on a change, because this runs after every batch.
    if (text != m_dropped->text())
        m_dropped->setText(text);
    QString pausedText;
    if (m_frozen) {
        const std::uint64_t arrived = arrivedWhilePaused();
        // Exactly one frame is singular; 0 frames reads in the plural.
        pausedText = arrived == 1 ? QStringLiteral("1 quadro chegou desde a pausa")
                                  : QStringLiteral("%1 quadros chegaram desde a pausa").arg(arrived);
    }
    if (pausedText != m_pausedNote->text())
        m_pausedNote->setText(pausedText);
}

void TTrafficMonitor::decodeCurrent()
{
    const QModelIndex current = m_table->currentIndex();
    std::uint16_t first = 0;
    std::vector<std::uint16_t> words;
    // The current index can outlast its row after a reload, hence the bound on the row. A serial
    // no longer in the log decodes as nothing.
    if (current.isValid() && current.row() < m_model->rowCount()) {
        const std::uint64_t serial = m_model->serialAt(current.row());
        if (serial >= shownLog().firstSerial() && serial < shownLog().endSerial())
            words = shownLog().at(serial).readWords(&first);
    }
    // The table is emptied first, so no rows of the previous frame remain.
    m_decode->setRowCount(0);
    if (words.empty()) {
        m_decodeNote->setText(QStringLiteral("Selecione uma resposta de leitura para ver seus registros."));
        return;
    }
    // For example, a first register of 100 with 4 words gives "Registros 100 a 103". The sum is
    // taken in size_t, so it does not wrap at 16 bits.
    m_decodeNote->setText(QStringLiteral("Registros %1 a %2").arg(first).arg(first + words.size() - 1));
    const std::vector<TRegisterValue> values = TRegisterDecode::decode(first, words);
    m_decode->setRowCount(static_cast<int>(values.size()));
    for (int r = 0; r < static_cast<int>(values.size()); ++r) {
        const TRegisterValue& v = values[static_cast<std::size_t>(r)];
        // Registers with no known name show a dash in its place.
        const QString cells[] = {QString::number(v.registerNumber), v.known() ? v.name : QStringLiteral("—"), v.value,
                                 TRegisterDecode::rawText(v.word)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Names and values can be longer than their columns, so the tooltip gives them in
            // full.
            if (c == 1 || c == 2)
                item->setToolTip(cells[c]);
            // The table takes ownership of each item.
            m_decode->setItem(r, c, item);
        }
    }
}
