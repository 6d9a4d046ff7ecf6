/*
 * Keeps the generator-unit registry read from the given path and the passwords held behind a
 * vault, and ties them to the registry page, the units panel over the front panel and a status-bar
 * label. Calls come in order: makePage() creates the page, then build() connects it and creates
 * the panel and label. Cadastrar1Click, Selecionar1Click, panelChoice() and chose() use what
 * build() made. setPasswordVault() replaces the vault and the password store together.
 */
#include "app/WindowUnits.h"

#include "app/ErrorReport.h"
#include "fleet/UnitPasswords.h"
#include "fleet/widgets/FleetMonitor.h"
#include "fleet/widgets/KeychainPasswordVault.h"
#include "fleet/widgets/RegistryPage.h"
#include "panel/PanelLayout.h"
#include "panel/widgets/GeneratorUnitsPanel.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

TWindowUnits::TWindowUnits(QMainWindow& window, TLinePool& lines, QString path)
    : QObject(&window), m_window(window), m_lines(lines), m_path(std::move(path))
{
    const TUnitRegistry::TLoad load = m_registry.load(m_path);
    if (!load.ok()) {
        const QString text =
            QStringLiteral("O cadastro de geradores não pôde ser lido e foi mantido como está.\n%1").arg(load.message);
        // Shown from the event loop rather than inside the constructor; the text is captured by
        // value because load is gone by then.
        QTimer::singleShot(0, this, [text] { ErrorReport::show(text); });
    }
    m_vault = std::make_unique<TKeychainPasswordVault>();
    m_passwords = std::make_unique<TUnitPasswords>(*m_vault);
}

TWindowUnits::~TWindowUnits() = default;

TRegistryPage* TWindowUnits::makePage()
{
    // The page has no parent here; build() dereferences m_page, so makePage() must run first.
    m_page = new TRegistryPage(m_registry, m_path, *m_passwords);
    m_page->notice = [](const QString& text) { ErrorReport::show(text); };
    return m_page;
}

void TWindowUnits::build(QWidget& content, QTabWidget& pages)
{
    m_pages = &pages;
    connect(m_page, &TRegistryPage::closeRequested, &pages, &QWidget::hide);

    // Over the front panel while shown; hidden as created.
    m_panel = new TGeneratorUnitsPanel(&content);
    m_panel->setAutoFillBackground(true);
    m_panel->hide();
    if (!m_registry.units().empty())
        m_panel->setUnitNames(names());
    connect(m_page, &TRegistryPage::registryChanged, this, [this] { m_panel->setUnitNames(names()); });
    connect(m_panel, &TGeneratorUnitsPanel::connectClicked, this, &TWindowUnits::connectClicked);
    connect(m_panel, &TGeneratorUnitsPanel::registerClicked, this,
            [this] { ErrorReport::guard([this] { Cadastrar1Click(); }); });

    m_label = new QLabel;
    m_label->setObjectName(QStringLiteral("unitLabel"));
    m_window.statusBar()->addPermanentWidget(m_label);
    m_label->hide();
}

QStringList TWindowUnits::names() const
{
    QStringList list;
    for (const TRegistryUnit& unit : m_registry.units())
        list.append(unit.name);
    return list;
}

void TWindowUnits::Cadastrar1Click()
{
    if (m_pages->isVisible())
        return;
    m_panel->hide();
    m_page->reload();
    m_pages->setCurrentWidget(m_page);
    m_pages->show();
    m_pages->raise();
}

void TWindowUnits::Selecionar1Click()
{
    // The menu item toggles the panel; while the registry pages are shown it does nothing.
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    if (m_pages->isVisible())
        return;
    // Covers 'content' from its top-left corner at the front panel's design size.
    m_panel->setGeometry(0, 0, TPanelLayout::width, TPanelLayout::height);
    m_panel->show();
    m_panel->raise();
}

// Every registered unit in the overview, polled in the background from now
// on, on the lines the panel uses too.
void TWindowUnits::VisaoGeral1Click()
{
    TFleetMonitor& monitor = fleetMonitor();
    monitor.setUnits(m_registry.units());
    monitor.show();
}

TFleetMonitor& TWindowUnits::fleetMonitor()
{
    // Created on first use with the window as parent, so later calls reuse it and its signal is
    // connected once.
    if (!m_monitor) {
        m_monitor = new TFleetMonitor(m_lines, &m_window);
        connect(m_monitor, &TFleetMonitor::unitChosen, this, &TWindowUnits::unitChosen);
    }
    return *m_monitor;
}

std::optional<TRegistryUnit> TWindowUnits::panelChoice()
{
    // selectedUnit() counts from 1: with 3 units, 1 to 3 pick units()[0] to [2]; 0, 4 or an empty
    // registry give nothing and leave the panel shown.
    const int number = m_panel->selectedUnit();
    const int count = static_cast<int>(m_registry.units().size());
    if (count == 0 || number < 1 || number > count)
        return std::nullopt;
    m_panel->hide();
    return m_registry.units()[static_cast<std::size_t>(number - 1)];
}

void TWindowUnits::chose(const TChosenUnit& unit)
{
    m_passwords->fetch(unit.name);
    m_label->setText(QStringLiteral("Unidade: %1 (endereço %2)").arg(unit.name).arg(unit.link.unit));
    m_label->show();
}

std::optional<QString> TWindowUnits::password(const QString& unitName) const
{
    return m_passwords->lookup(unitName);
}

void TWindowUnits::setPasswordVault(std::unique_ptr<TPasswordVault> vault)
{
    // The page is moved to the new store before the old one is released, and the old store goes
    // before the old vault it refers to.
    auto passwords = std::make_unique<TUnitPasswords>(*vault);
    if (m_page)
        m_page->setPasswords(*passwords);
    m_passwords = std::move(passwords);
    m_vault = std::move(vault);
}
