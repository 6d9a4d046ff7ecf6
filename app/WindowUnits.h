#pragma once
// The window's generator units: the registry (R47Geradores.json), the
// keyring's passwords, the registry page "Cadastro de Geradores", the units
// panel Panel5 with its "Conectar", the chosen unit's label in the status bar
// and the fleet overview. The window keeps only its link: connecting to a unit
// is its business; what the units are, which one was picked and how they are
// shown is this.
#include "fleet/ChosenUnit.h"
#include "fleet/RegistryUnit.h"
#include "fleet/UnitRegistry.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QMainWindow;
class QTabWidget;
class QWidget;
class TFleetMonitor;
class TGeneratorUnitsPanel;
class TLinePool;
class TPasswordVault;
class TRegistryPage;
class TUnitPasswords;

class TWindowUnits : public QObject {
    Q_OBJECT
public:
    // Reads the registry at 'path'; a file that cannot be taken is said once
    // and kept as it is, and the window starts with no units all the same.
    TWindowUnits(QMainWindow& window, TLinePool& lines, QString path);
    ~TWindowUnits() override;

    // The registry page, for the page control's third sheet.
    TRegistryPage* makePage();
    // The units panel over the front panel ('content'), and the status-bar label.
    void build(QWidget& content, QTabWidget& pages);

    // "Geradores / Cadastrar", "Selecionar" and "Visão geral".
    void Cadastrar1Click();
    void Selecionar1Click();
    void VisaoGeral1Click();
    TFleetMonitor& fleetMonitor();

    // The registered unit picked in the units panel (the panel is hidden), or
    // nothing when there are no units: its "Conectar" is then the menu's.
    std::optional<TRegistryUnit> panelChoice();
    // The panel is on this unit from now on: its label, and its password asked of the keyring.
    void chose(const TChosenUnit& unit);
    // The unit's password, when the keyring keeps one (nothing until the keyring answered).
    std::optional<QString> password(const QString& unitName) const;

    const TUnitRegistry& registry() const { return m_registry; }
    TRegistryPage* page() const { return m_page; }
    void setPasswordVault(std::unique_ptr<TPasswordVault> vault);

signals:
    // The units panel's "Conectar".
    void connectClicked();
    // A unit double-clicked in the overview.
    void unitChosen(const TRegistryUnit& unit);

private:
    QStringList names() const;

    QMainWindow& m_window;
    TLinePool& m_lines;
    QString m_path;
    TUnitRegistry m_registry;
    std::unique_ptr<TPasswordVault> m_vault;
    std::unique_ptr<TUnitPasswords> m_passwords;
    QTabWidget* m_pages = nullptr;
    TRegistryPage* m_page = nullptr;
    TGeneratorUnitsPanel* m_panel = nullptr;
    QLabel* m_label = nullptr;
    TFleetMonitor* m_monitor = nullptr;
};
