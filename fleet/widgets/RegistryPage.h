#pragma once
// The "Cadastro de Geradores" page: the registry's units in the grid DBGrid1,
// read-only until "Editar"; rows added, removed and changed (the line through
// the link chooser), CSV imported into the edit and exported; "OK" saves the
// whole list at once, and only when no row has a problem; "Cancela" drops the
// edit. A unit's communication password is kept in the keyring, never in the
// file, and only for units already saved (the keyring knows them by name).
// The page works on the registry it is given; the window owns it.
#include "fleet/RegistryUnit.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QPushButton;
class QTableView;
class TRegistryModel;
class TUnitPasswords;
class TUnitRegistry;

class TRegistryPage : public QWidget {
    Q_OBJECT
public:
    TRegistryPage(TUnitRegistry& registry, QString path, TUnitPasswords& passwords, QWidget* parent = nullptr);

    TRegistryModel& model() const { return *m_model; }
    QTableView* grid() const { return m_grid; }
    bool editing() const;

    // Where the units' passwords go from now on.
    void setPasswords(TUnitPasswords& passwords) { m_passwords = &passwords; }

    // Shows the registry as it stands (the edit, if any, is dropped).
    void reload();

    // The buttons' work, for the buttons and for tests.
    void Button9Click(); // Editar
    void Button7Click(); // OK
    void Button8Click(); // Cancela
    void addUnit();
    void removeSelected();
    void chooseLink();
    // CSV: the rows read are added to the edit (editing starts); false with the reason shown.
    bool importCsv(const QString& path);
    // The rows shown (the edit's, while editing).
    bool exportCsv(const QString& path);
    // "Procurar controladores" on the current row's line (or a gateway on this
    // machine): the units found and ticked are added to the edit.
    void scanLine();
    void addScanned(const std::vector<TRegistryUnit>& units);
    void rememberPassword();
    void forgetPassword();

    // What the page asks the user, replaceable by tests: a file to import
    // (save false) or to export to (save true), empty when none; a password
    // for the named unit, nullopt when cancelled.
    std::function<QString(bool save)> askFile;
    std::function<std::optional<QString>(const QString& unitName)> askPassword;
    // How a problem or a notice is shown (a message box unless replaced).
    std::function<void(const QString&)> notice;

signals:
    // The page is done (OK saved, or Cancela): the window hides it.
    void closeRequested();
    // OK saved a changed registry.
    void registryChanged();

private:
    void updateButtons();
    int currentRow() const;
    void tell(const QString& text);

    TUnitRegistry& m_registry;
    QString m_path;
    TUnitPasswords* m_passwords;
    TRegistryModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_link = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_scan = nullptr;
    QPushButton* m_password = nullptr;
    QAction* m_remember = nullptr;
    QAction* m_forget = nullptr;
};
