/*
 * Runs a TLineScanner member over a range of unit addresses on one link. It turns the scanner's
 * signals into a table of found controllers, each with a tick box, and a list of clues heard on
 * the line. The link, address range, timeout and all-settings flag are read when startScan runs,
 * and updateControls locks them while the scanner runs. m_found and the table rows are filled
 * together, row for row, which chosenUnits relies on when it turns the ticked rows into registry
 * units.
 */
#include "fleet/widgets/ScanDialog.h"

#include "fleet/LinkAddress.h"
#include "fleet/widgets/LinkChooser.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Used until the user or setReplyTimeoutMs changes the spin box.
constexpr int defaultScanTimeoutMs = 100;
// foundColumns is the column count, 5, not a column.
enum TFoundColumn : int { tickColumn, addressColumn, modelColumn, seriesColumn, settingColumn, foundColumns };
} // namespace

TScanDialog::TScanDialog(const QString& link, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ScanDialog"));
    setWindowTitle(QStringLiteral("Procurar controladores"));
    resize(640, 520);

    m_linkText = new QLabel(this);
    m_linkText->setObjectName(QStringLiteral("scanLink"));
    m_linkButton = new QPushButton(QStringLiteral("Conexão..."), this);
    connect(m_linkButton, &QPushButton::clicked, this, &TScanDialog::chooseLink);
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(m_linkText, 1);
    linkRow->addWidget(m_linkButton);

    m_first = new QSpinBox(this);
    m_first->setObjectName(QStringLiteral("scanFirst"));
    // Both ends are limited to 1..247, the Modbus unit address range, so the casts to uint8 in
    // startScan keep the value.
    m_first->setRange(1, 247);
    m_first->setValue(1);
    m_last = new QSpinBox(this);
    m_last->setObjectName(QStringLiteral("scanLast"));
    m_last->setRange(1, 247);
    m_last->setValue(247);
    auto* range = new QHBoxLayout;
    range->addWidget(m_first);
    range->addWidget(new QLabel(QStringLiteral("até"), this));
    range->addWidget(m_last);
    range->addStretch();
    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("scanTimeout"));
    m_timeout->setRange(20, 5000);
    m_timeout->setSuffix(QStringLiteral(" ms"));
    m_timeout->setValue(defaultScanTimeoutMs);
    // Only a serial line can try other settings; updateControls disables the box for a gateway
    // link.
    m_allSettings = new QCheckBox(QStringLiteral("Tentar também as velocidades, paridades e modos usuais"), this);
    m_allSettings->setObjectName(QStringLiteral("scanAllSettings"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Linha:"), linkRow);
    form->addRow(QStringLiteral("Endereços:"), range);
    form->addRow(QStringLiteral("Tempo de resposta:"), m_timeout);
    form->addRow(QString(), m_allSettings);

    m_start = new QPushButton(QStringLiteral("Procurar"), this);
    m_start->setObjectName(QStringLiteral("scanStart"));
    // Wrapped in a lambda because startScan returns a bool that the clicked signal has no use for.
    connect(m_start, &QPushButton::clicked, this, [this] { startScan(); });
    m_cancel = new QPushButton(QStringLiteral("Parar"), this);
    m_cancel->setObjectName(QStringLiteral("scanCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &TScanDialog::cancelScan);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("scanProgress"));
    auto* run = new QHBoxLayout;
    run->addWidget(m_start);
    run->addWidget(m_cancel);
    run->addWidget(m_progress, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("scanStatus"));

    m_table = new QTableWidget(0, foundColumns, this);
    m_table->setObjectName(QStringLiteral("scanFound"));
    m_table->setHorizontalHeaderLabels({QString(), QStringLiteral("Endereço"), QStringLiteral("Modelo"),
                                        QStringLiteral("Número de série"), QStringLiteral("Configuração")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_clues = new QListWidget(this);
    m_clues->setObjectName(QStringLiteral("scanClues"));
    m_clues->setMaximumHeight(90);

    auto* buttons = new QDialogButtonBox(this);
    m_add = buttons->addButton(QStringLiteral("Adicionar ao cadastro"), QDialogButtonBox::AcceptRole);
    m_add->setObjectName(QStringLiteral("scanAdd"));
    buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Closing stops a running scan first; cancelScan does nothing when the scanner is idle.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        cancelScan();
        reject();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(run);
    layout->addWidget(m_status);
    layout->addWidget(m_table, 1);
    layout->addWidget(new QLabel(QStringLiteral("Ouvido na linha:"), this));
    layout->addWidget(m_clues);
    layout->addWidget(buttons);

    connect(&m_scanner, &TLineScanner::progress, this, [this](int done, int total) {
        // The maximum is set on every report, so the bar follows whatever total the scanner
        // reports.
        m_progress->setMaximum(total);
        m_progress->setValue(done);
    });
    connect(&m_scanner, &TLineScanner::settingStarted, this, [this](int index) {
        // The index points into the scanner's plan, so the status names the setting now being
        // tried.
        m_status->setText(QStringLiteral("Procurando em %1...").arg(m_scanner.plan().at(static_cast<std::size_t>(index)).text()));
    });
    connect(&m_scanner, &TLineScanner::unitFound, this, &TScanDialog::found);
    connect(&m_scanner, &TLineScanner::clueFound, this,
            [this](const TLineScanner::TClue& clue) { m_clues->addItem(clueText(clue)); });
    connect(&m_scanner, &TLineScanner::finished, this, &TScanDialog::finished);
    // Ticking or unticking a row re-checks whether "Adicionar ao cadastro" can be pressed.
    connect(m_table, &QTableWidget::itemChanged, this, [this] { updateControls(); });

    // An empty link falls back to the same host and port the link chooser fills in by default.
    setLink(link.isEmpty() ? QStringLiteral("tcp://127.0.0.1:5905") : link);
}

TScanDialog::~TScanDialog() = default;

void TScanDialog::setLink(const QString& link)
{
    // The text is stored without a check; startScan and chosenUnits parse it each time, and
    // updateControls uses it to enable the all-settings box.
    m_link = link;
    m_linkText->setText(link);
    updateControls();
}

void TScanDialog::setRange(int first, int last)
{
    // The spin boxes clamp values outside 1..247; only startScan checks the order of first and
    // last.
    m_first->setValue(first);
    m_last->setValue(last);
}

void TScanDialog::setReplyTimeoutMs(int ms)
{
    m_timeout->setValue(ms);
}

void TScanDialog::setAllSettings(bool all)
{
    m_allSettings->setChecked(all);
}

void TScanDialog::chooseLink()
{
    // The chooser starts from the current link; cancelling keeps that link.
    TLinkChooser chooser(m_link, this);
    if (chooser.exec() == QDialog::Accepted)
        setLink(chooser.link());
}

bool TScanDialog::startScan()
{
    QString why;
    // An unparsable link stops the scan with the parser's reason in a warning, and the previous
    // results stay.
    const auto line = TLinkAddress::parse(m_link, &why);
    if (!line) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Linha inválida: %1").arg(why));
        return false;
    }
    // Example: first 10 and last 5 is refused, while equal first and last scan a single address.
    if (m_first->value() > m_last->value()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("O primeiro endereço vem depois do último."));
        return false;
    }
    // Both result stores are cleared together, so m_found and the table rows start aligned at
    // zero.
    m_found.clear();
    m_table->setRowCount(0);
    m_clues->clear();
    m_scanner.setLine(*line);
    m_scanner.setAddresses(static_cast<std::uint8_t>(m_first->value()), static_cast<std::uint8_t>(m_last->value()));
    m_scanner.setReplyTimeoutMs(m_timeout->value());
    // Other settings are tried only when the box is ticked and the line is serial; an empty list
    // leaves only the line's own setting.
    m_scanner.setOtherSettings(m_allSettings->isChecked() && !line->isTcp() ? TLineScanner::usualSettings()
                                                                            : std::vector<TLineScanner::TLineSetting>{});
    m_status->setText(QStringLiteral("Procurando..."));
    m_scanner.start();
    // updateControls runs after start, so it sees the scanner running and locks the inputs.
    updateControls();
    return true;
}

void TScanDialog::cancelScan()
{
    if (m_scanner.isRunning())
        m_scanner.cancel();
}

void TScanDialog::found(const TLineScanner::TFound& unit)
{
    // A device that answers with an exception is not a controller; it goes only to the clue list,
    // which keeps m_found and the table aligned.
    if (!unit.isController()) {
        m_clues->addItem(QStringLiteral("Endereço %1: um equipamento respondeu com a exceção %2; não é um controlador R47")
                             .arg(unit.address)
                             .arg(unit.exceptionCode));
        return;
    }
    m_found.push_back(unit);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto* tick = new QTableWidgetItem;
    tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // Every found controller starts ticked.
    tick->setCheckState(Qt::Checked);
    m_table->setItem(row, tickColumn, tick);
    m_table->setItem(row, addressColumn, new QTableWidgetItem(QString::number(unit.address)));
    m_table->setItem(row, modelColumn, new QTableWidgetItem(unit.modelName));
    m_table->setItem(row, seriesColumn, new QTableWidgetItem(unit.seriesNumber));
    // A gateway find shows "gateway", and a serial one shows the setting it answered on.
    m_table->setItem(row, settingColumn,
                     new QTableWidgetItem(unit.tcp ? QStringLiteral("gateway") : unit.setting.text()));
}

void TScanDialog::finished(TLineScanner::TEnd end)
{
    const int count = static_cast<int>(m_found.size());
    // Example: a count of 1 gives "1 controlador encontrado", and 3 gives "3 controladores
    // encontrados".
    const QString units = count == 1 ? QStringLiteral("1 controlador encontrado") : QStringLiteral("%1 controladores encontrados").arg(count);
    switch (end) {
    case TLineScanner::TEnd::complete:
        m_status->setText(units + u'.');
        break;
    case TLineScanner::TEnd::cancelled:
        m_status->setText(QStringLiteral("Busca interrompida: ") + units + u'.');
        break;
    case TLineScanner::TEnd::failed:
        // A failed run still reports the count, and the rows found before the failure stay in the
        // table and can still be added.
        m_status->setText(QStringLiteral("A linha %1 falhou (%2): ").arg(m_scanner.failure().where, m_scanner.failure().detail) +
                          units + u'.');
        break;
    }
    updateControls();
}

std::vector<TRegistryUnit> TScanDialog::chosenUnits() const
{
    std::vector<TRegistryUnit> units;
    // An unparsable link yields no units at all.
    const auto line = TLinkAddress::parse(m_link);
    if (!line)
        return units;
    // The loop is bounded by both the table and m_found, so no row is read without a matching
    // find.
    for (int row = 0; row < m_table->rowCount() && row < static_cast<int>(m_found.size()); ++row) {
        if (m_table->item(row, tickColumn)->checkState() != Qt::Checked)
            continue;
        const TLineScanner::TFound& f = m_found[static_cast<std::size_t>(row)];
        TLinkDescription where = *line;
        // A serial find takes the setting it answered on, which can differ from the line's own
        // when other settings were tried; a gateway find keeps the link unchanged.
        if (!f.tcp)
            f.setting.applyTo(where);
        TRegistryUnit unit;
        // Example: a controller at address 12 becomes "Gerador 12" with unit 12.
        unit.name = QStringLiteral("Gerador %1").arg(f.address);
        unit.link = TLinkAddress::text(where);
        unit.unit = f.address;
        unit.modelCode = f.modelCode;
        unit.serialNumber = f.seriesNumber;
        units.push_back(std::move(unit));
    }
    return units;
}

QString TScanDialog::clueText(const TLineScanner::TClue& clue)
{
    // The setting is named only for serial clues and a count only when a clue was heard more than
    // once; times 3 adds ", 3 vezes".
    const QString at = clue.tcp ? QString() : QStringLiteral(" (%1)").arg(clue.setting.text());
    const QString times = clue.times > 1 ? QStringLiteral(", %1 vezes").arg(clue.times) : QString();
    switch (clue.kind) {
    case TLineScanner::TClue::TKind::echo:
        return QStringLiteral("O adaptador devolve o que enviamos (eco)%1; a busca passou a ignorar o eco.").arg(at);
    case TLineScanner::TClue::TKind::otherFraming:
        return QStringLiteral("Ouvido o outro modo (ASCII/RTU)%1%2: há um controlador no outro modo.").arg(at, times);
    case TLineScanner::TClue::TKind::damaged:
        return QStringLiteral("Bytes que não formam um quadro%1%2: talvez um controlador em outra velocidade ou paridade.")
            .arg(at, times);
    case TLineScanner::TClue::TKind::lateReply:
        return QStringLiteral("A unidade %1 respondeu depois do tempo%2; com mais tempo, respondeu.")
            .arg(clue.heardUnit)
            .arg(at);
    case TLineScanner::TClue::TKind::otherAddress:
        return QStringLiteral("Perguntado o endereço %1, respondeu o endereço %2, que não responde por si%3: "
                              "um controlador em outro endereço.")
            .arg(clue.asked)
            .arg(clue.heardUnit)
            .arg(at);
    case TLineScanner::TClue::TKind::otherUnit:
        return QStringLiteral("Perguntado o endereço %1, respondeu a unidade %2%3.").arg(clue.asked).arg(clue.heardUnit).arg(at);
    }
    // Reached only for a kind outside the enum, and gives an empty text.
    return {};
}

void TScanDialog::updateControls()
{
    const bool running = m_scanner.isRunning();
    m_start->setEnabled(!running);
    m_cancel->setEnabled(running);
    m_linkButton->setEnabled(!running);
    m_first->setEnabled(!running);
    m_last->setEnabled(!running);
    m_timeout->setEnabled(!running);
    const auto line = TLinkAddress::parse(m_link);
    // The all-settings box needs an idle scanner and a parsable serial link.
    m_allSettings->setEnabled(!running && line && !line->isTcp());
    // A row with no tick item counts as unticked; Adicionar needs at least one ticked row and an
    // idle scanner.
    bool ticked = false;
    for (int row = 0; row < m_table->rowCount(); ++row)
        ticked = ticked || (m_table->item(row, tickColumn) && m_table->item(row, tickColumn)->checkState() == Qt::Checked);
    m_add->setEnabled(!running && ticked);
}
