/*
 * Shows the registry's units in a grid backed by TRegistryModel and switches between a read-only
 * view and an edit held only in the model. Editar turns on grid editing, and adding, removing,
 * link choice, CSV import and scanning then change only the model. OK checks the rows, saves a
 * copy of the registry to m_path and adopts it only when the save succeeds; Cancela refills the
 * model from the registry. Passwords reach TUnitPasswords only outside an edit, keyed by the saved
 * name, and their outcome arrives in a callback.
 */
#include "fleet/widgets/RegistryPage.h"

#include "fleet/widgets/ScanDialog.h"

#include "files/AtomicFile.h"
#include "files/InputFile.h"
#include "fleet/RegistryModel.h"
#include "fleet/UnitPasswords.h"
#include "fleet/UnitRegistry.h"
#include "fleet/widgets/LinkChooser.h"
#include "fleet/widgets/ProblemRowDelegate.h"

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include <set>

namespace {
constexpr int buttonTop = 650;
constexpr int buttonHeight = 29;
// The page's own buttons between "Editar" and "OK".
constexpr int toolLeft = 137;
// Each tool button sits 77 pixels after the previous one, so the seven start at 137, 214, 291,
// 368, 445, 522 and 599; the last ends at 673, just before OK at 680.
constexpr int toolWidth = 74;
constexpr int toolGap = 3;
// A registry's CSV is a few lines per unit; a file far larger is not one.
constexpr qint64 maxCsvBytes = TUnitRegistry::maxFileBytes;
} // namespace

// m_passwords is held as a pointer, not a reference, so setPasswords can point the page at another
// store later.
TRegistryPage::TRegistryPage(TUnitRegistry& registry, QString path, TUnitPasswords& passwords, QWidget* parent)
    : QWidget(parent),
      m_registry(registry),
      m_path(std::move(path)),
      m_passwords(&passwords)
{
    m_model = new TRegistryModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setGeometry(0, 0, 937, 633);
    QFont gridFont = m_grid->font();
    gridFont.setPixelSize(19);
    m_grid->setFont(gridFont);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new TProblemRowDelegate(m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(TRegistryModel::nameColumn, 200);
    m_grid->setColumnWidth(TRegistryModel::linkColumn, 300);
    m_grid->setColumnWidth(TRegistryModel::unitColumn, 90);
    // Moving the current row changes which row-dependent buttons apply.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { updateButtons(); });

    // A null click leaves the button unconnected, for buttons whose handler is a lambda or a menu.
    auto button = [this](const char* name, const QString& caption, int left, int width, void (TRegistryPage::*click)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, buttonTop, width, buttonHeight);
        if (click)
            connect(b, &QPushButton::clicked, this, click);
        return b;
    };
    m_edit = button("Button9", QStringLiteral("Editar"), 8, 121, &TRegistryPage::Button9Click);
    button("Button7", QStringLiteral("OK"), 680, 121, &TRegistryPage::Button7Click);
    button("Button8", QStringLiteral("Cancela"), 816, 121, &TRegistryPage::Button8Click);

    int left = toolLeft;
    // Captures left by reference, so each call places the next button further right.
    auto tool = [&](const char* name, const QString& caption, void (TRegistryPage::*click)()) {
        QPushButton* b = button(name, caption, left, toolWidth, click);
        left += toolWidth + toolGap;
        return b;
    };
    m_add = tool("addButton", QStringLiteral("Incluir"), &TRegistryPage::addUnit);
    m_remove = tool("removeButton", QStringLiteral("Excluir"), &TRegistryPage::removeSelected);
    m_link = tool("linkButton", QStringLiteral("Conexão..."), &TRegistryPage::chooseLink);
    m_import = tool("importButton", QStringLiteral("Importar..."), nullptr);
    connect(m_import, &QPushButton::clicked, this, [this] {
        const QString path = askFile(false);
        if (!path.isEmpty())
            importCsv(path);
    });
    QPushButton* exportButton = tool("exportButton", QStringLiteral("Exportar..."), nullptr);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = askFile(true);
        if (!path.isEmpty())
            exportCsv(path);
    });
    m_scan = tool("scanButton", QStringLiteral("Procurar..."), &TRegistryPage::scanLine);
    m_scan->setToolTip(QStringLiteral("Procurar controladores numa porta serial ou num gateway"));
    m_password = tool("passwordButton", QStringLiteral("Senha"), nullptr);
    // The menu is parented to the button, which opens it on click instead of emitting an action of
    // its own.
    auto* passwordMenu = new QMenu(m_password);
    m_remember = passwordMenu->addAction(QStringLiteral("Lembrar senha..."));
    m_remember->setObjectName(QStringLiteral("rememberPassword"));
    connect(m_remember, &QAction::triggered, this, &TRegistryPage::rememberPassword);
    m_forget = passwordMenu->addAction(QStringLiteral("Esquecer senha"));
    m_forget->setObjectName(QStringLiteral("forgetPassword"));
    connect(m_forget, &QAction::triggered, this, &TRegistryPage::forgetPassword);
    m_password->setMenu(passwordMenu);

    // These defaults are set once the buttons exist; tests overwrite them after the constructor
    // returns.
    askFile = [this](bool save) {
        const QString filter = QStringLiteral("CSV (*.csv);;Todos os arquivos (*)");
        return save ? QFileDialog::getSaveFileName(this, QStringLiteral("Exportar cadastro"),
                                                   QStringLiteral("R47Geradores.csv"), filter)
                    : QFileDialog::getOpenFileName(this, QStringLiteral("Importar cadastro"), QString(), filter);
    };
    askPassword = [this](const QString& unitName) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("Senha de comunicação"),
                                                   QStringLiteral("Senha de \"%1\":").arg(unitName),
                                                   QLineEdit::Password, QString(), &ok);
        // A cancelled dialog gives nullopt; an accepted empty text comes back as an empty
        // password.
        if (!ok)
            return std::nullopt;
        return text;
    };
    notice = [this](const QString& text) { QMessageBox::warning(this, QStringLiteral("Cadastro de Geradores"), text); };

    reload();
}

bool TRegistryPage::editing() const
{
    return m_model->editable();
}

void TRegistryPage::reload()
{
    // Editing is switched off in both the model and the grid before the buttons are brought in
    // line with the new state.
    m_model->setEditable(false);
    m_model->setUnits(m_registry.units());
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    updateButtons();
}

void TRegistryPage::updateButtons()
{
    // Editar and the password menu work only outside an edit and the editing tools only inside
    // one; remove and link also need a current row.
    const bool edit = editing();
    const bool row = currentRow() >= 0;
    m_edit->setEnabled(!edit);
    m_add->setEnabled(edit);
    m_remove->setEnabled(edit && row);
    m_link->setEnabled(edit && row);
    m_import->setEnabled(edit);
    m_scan->setEnabled(edit);
    // A password goes with a saved unit's name: not while the names may change.
    m_password->setEnabled(!edit && row);
}

int TRegistryPage::currentRow() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TRegistryPage::tell(const QString& text)
{
    // With notice cleared, the message is dropped without being shown.
    if (notice)
        notice(text);
}

void TRegistryPage::Button9Click()
{
    m_model->setEditable(true);
    // Double-click, the platform edit key or typing starts an in-place edit, now that the model
    // accepts edits.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    updateButtons();
}

void TRegistryPage::Button7Click()
{
    // Outside an edit, OK only closes the page.
    if (!editing()) {
        emit closeRequested();
        return;
    }
    if (const std::optional<QString> problem = m_model->firstProblem()) {
        tell(QStringLiteral("O cadastro não foi gravado: %1").arg(*problem));
        return;
    }
    // The save runs on a copy, so a failed save leaves m_registry and the model's edit as they
    // were, and the user can fix the problem and press OK again.
    TUnitRegistry changed = m_registry;
    changed.setUnits(m_model->units());
    QString error;
    QString localError;
    if (!changed.save(m_path, &error, &localError)) {
        tell(localError);
        return;
    }
    // The registry is replaced before reload so the grid shows the saved list, and listeners get
    // registryChanged before the page asks to close.
    m_registry = std::move(changed);
    reload();
    emit registryChanged();
    emit closeRequested();
}

void TRegistryPage::Button8Click()
{
    // Drops the edit by refilling the model from the unchanged registry.
    reload();
    emit closeRequested();
}

void TRegistryPage::addUnit()
{
    if (!editing())
        return;
    // The new row becomes current on its name cell, ready to be typed into.
    const int row = m_model->appendNewUnit();
    m_grid->setCurrentIndex(m_model->index(row, TRegistryModel::nameColumn));
    updateButtons();
}

void TRegistryPage::removeSelected()
{
    if (!editing())
        return;
    // The set sorts the rows and drops duplicates; with no selection, only the current row goes.
    // Example: with rows 1 and 3 selected, 3 is removed before 1.
    std::set<int> rows;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows())
        rows.insert(index.row());
    if (rows.empty() && currentRow() >= 0)
        rows.insert(currentRow());
    // From the bottom up, so the rows still to go keep their numbers.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_model->removeRows(*it, 1);
    updateButtons();
}

void TRegistryPage::chooseLink()
{
    const int row = currentRow();
    if (!editing() || row < 0)
        return;
    // Only the current row's link changes, and only when the chooser is accepted.
    TLinkChooser chooser(m_model->unit(row).link, this);
    if (chooser.exec() == QDialog::Accepted)
        m_model->setLink(row, chooser.link());
}

void TRegistryPage::scanLine()
{
    if (!editing())
        return;
    const int row = currentRow();
    // With no current row, the dialog gets an empty link and falls back to its own default.
    TScanDialog dialog(row >= 0 ? m_model->unit(row).link : QString(), this);
    if (dialog.exec() == QDialog::Accepted)
        addScanned(dialog.chosenUnits());
}

void TRegistryPage::addScanned(const std::vector<TRegistryUnit>& units)
{
    if (units.empty())
        return;
    // When called from outside an edit, it starts one first, so the scanned rows go into the edit
    // and not straight into the saved list.
    if (!editing())
        Button9Click();
    const int first = m_model->appendUnits(units);
    m_grid->setCurrentIndex(m_model->index(first, TRegistryModel::nameColumn));
    updateButtons();
}

bool TRegistryPage::importCsv(const QString& path)
{
    TInputFile file(path);
    std::optional<QByteArray> bytes;
    // The read is capped at maxCsvBytes; a failed open or a failed read leaves bytes empty, and
    // the file's failure reason is reported.
    if (file.open())
        bytes = file.readAll(maxCsvBytes);
    if (!bytes) {
        tell(QStringLiteral("Não foi possível ler %1: %2").arg(path, file.failure().reason()));
        return false;
    }
    const TUnitRegistry::TCsvImport read = TUnitRegistry::fromCsv(*bytes);
    // The import is refused only when no units were read and there were problems; a file with
    // neither still starts an edit and returns true.
    if (read.units.empty() && !read.problems.isEmpty()) {
        tell(QStringLiteral("Nenhuma unidade importada de %1:\n%2").arg(path, read.problems.join(u'\n')));
        return false;
    }
    if (!editing())
        Button9Click();
    const int first = m_model->appendUnits(read.units);
    if (!read.units.empty())
        m_grid->setCurrentIndex(m_model->index(first, TRegistryModel::nameColumn));
    updateButtons();
    // A partial import keeps the good rows and lists the skipped lines. Example: 3 units and 2 bad
    // lines give "3 unidade(s) importada(s)" followed by the 2 problems.
    if (!read.problems.isEmpty())
        tell(QStringLiteral("%1 unidade(s) importada(s); linhas deixadas de fora:\n%2")
                 .arg(read.units.size())
                 .arg(read.problems.join(u'\n')));
    return true;
}

bool TRegistryPage::exportCsv(const QString& path)
{
    // The whole CSV text is built before the save; on failure the reason is shown and the result
    // is false.
    const TAtomicFile::TError result = TAtomicFile::save(path, TUnitRegistry::toCsv(m_model->units()));
    if (result.failed()) {
        tell(QStringLiteral("Não foi possível gravar %1: %2").arg(path, result.reason()));
        return false;
    }
    return true;
}

void TRegistryPage::rememberPassword()
{
    const int row = currentRow();
    // Checked here as well as by the disabled menu, so direct calls follow the same rule.
    if (editing() || row < 0)
        return;
    const QString name = m_model->unit(row).name;
    // Without an askPassword function, nothing is stored.
    const std::optional<QString> password = askPassword ? askPassword(name) : std::nullopt;
    if (!password)
        return;
    // The outcome comes later through the callback. The QPointer lets the callback skip the
    // message if the page was destroyed in the meantime, and the name is captured by value.
    // Success is silent.
    m_passwords->remember(name, *password, [page = QPointer<TRegistryPage>(this), name](bool ok, const QString& error) {
        if (!ok && page)
            page->tell(QStringLiteral("A senha de \"%1\" não foi guardada no chaveiro: %2").arg(name, error));
    });
}

void TRegistryPage::forgetPassword()
{
    const int row = currentRow();
    if (editing() || row < 0)
        return;
    const QString name = m_model->unit(row).name;
    // Forgets without asking for confirmation; a failure is reported the same way as in
    // rememberPassword.
    m_passwords->forget(name, [page = QPointer<TRegistryPage>(this), name](bool ok, const QString& error) {
        if (!ok && page)
            page->tell(QStringLiteral("A senha de \"%1\" não foi apagada do chaveiro: %2").arg(name, error));
    });
}
