#include "diag/widgets/TrafficMonitor.h"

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
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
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
    m_dropped = new QLabel(body);
    m_dropped->setObjectName(QStringLiteral("trafficDropped"));
    bar->addWidget(m_pause);
    bar->addWidget(clearButton);
    bar->addWidget(m_filter);
    bar->addWidget(copyButton);
    bar->addWidget(saveButton);
    bar->addWidget(m_dropped, 1);

    m_model = new TTrafficModel(m_log, this);
    m_table = new QTableView(body);
    m_table->setObjectName(QStringLiteral("trafficTable"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new TTrafficRowDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Fixed row heights and column widths: the view never measures the rows' texts.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    const int widths[] = {92, 34, 40, 60, 100, 450, 220};
    for (int c = 0; c < TFrameDescription::columnCount; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(m_table);
    setWidget(body);
    resize(1100, 320);

    m_batch = new QTimer(this);
    m_batch->setSingleShot(true);
    m_batch->setInterval(batchMs);
    connect(m_batch, &QTimer::timeout, this, &TTrafficMonitor::flush);
    connect(clearButton, &QPushButton::clicked, this, &TTrafficMonitor::clear);
    connect(copyButton, &QPushButton::clicked, this, &TTrafficMonitor::copyText);
    connect(saveButton, &QPushButton::clicked, this, &TTrafficMonitor::askAndSave);
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] {
        m_model->setFilter(static_cast<TTrafficLog::TFilter>(m_filter->currentData().toInt()));
    });
    showDropped();
}

TTrafficMonitor::~TTrafficMonitor()
{
    if (m_ticket != 0)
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
        QRect where(window.left(), window.bottom() + 1, std::max(width(), window.width()), height());
        if (screen && !screen->availableGeometry().contains(where))
            where.moveBottom(screen->availableGeometry().bottom());
        setGeometry(where);
    }
    if (m_ticket == 0)
        m_ticket = m_bus.subscribe([this](const TFrameEvent& e) { take(e); });
}

void TTrafficMonitor::hideEvent(QHideEvent* event)
{
    QDockWidget::hideEvent(event);
    // Closed, or its window minimised: nobody looks, so nothing is taken.
    if (m_ticket != 0)
        m_bus.unsubscribe(m_ticket);
    m_ticket = 0;
}

bool TTrafficMonitor::paused() const
{
    return m_pause->isChecked();
}

void TTrafficMonitor::setPaused(bool paused)
{
    m_pause->setChecked(paused);
}

void TTrafficMonitor::setFilter(TTrafficLog::TFilter filter)
{
    m_filter->setCurrentIndex(m_filter->findData(static_cast<int>(filter)));
}

void TTrafficMonitor::take(const TFrameEvent& event)
{
    // Paused, the table holds still for reading: frames of that time are not kept.
    if (paused())
        return;
    m_log.append(event);
    if (!m_batch->isActive())
        m_batch->start();
}

void TTrafficMonitor::flush()
{
    m_batch->stop();
    QScrollBar* scroll = m_table->verticalScrollBar();
    const bool atEnd = scroll->value() >= scroll->maximum();
    m_model->sync();
    showDropped();
    if (atEnd)
        m_table->scrollToBottom();
}

void TTrafficMonitor::clear()
{
    m_log.clear();
    m_model->reload();
    showDropped();
}

QString TTrafficMonitor::text() const
{
    return m_log.text(m_model->filter());
}

bool TTrafficMonitor::saveText(const QString& path, QString* error) const
{
    return m_log.saveText(path, m_model->filter(), error);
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
    if (path.isEmpty())
        return;
    QString error;
    if (!saveText(path, &error))
        emit saveFailed(QStringLiteral("Não foi possível gravar %1: %2").arg(path, error));
}

void TTrafficMonitor::showDropped()
{
    const std::uint64_t dropped = m_log.dropped();
    const QString text = dropped == 0 ? QString() : QStringLiteral("%1 quadros mais antigos descartados").arg(dropped);
    if (text != m_dropped->text())
        m_dropped->setText(text);
}
