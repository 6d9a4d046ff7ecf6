/*
 * Shows a Qt-drawn file dialog for opening or saving a parameter file and hands back the first
 * chosen path.
 */
#include "params/page/ParameterFileDialog.h"

#include <QFileDialog>

namespace {
std::optional<QString> chosen(QFileDialog& dialog)
{
    // A cancel, or an accept with no file chosen, yields nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
} // namespace

std::optional<QString> TParameterFileDialog::askOpen(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Abrir"));
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // ExistingFile accepts one file that already exists.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("Arquivos de parametrização R47 (*.Par)"));
    // Files saved on other systems may end in .par, .PAR...: the filter ignores case.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    return chosen(dialog);
}

std::optional<QString> TParameterFileDialog::askSave(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Salvar"));
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // No default suffix is set: a name typed without an extension comes back as typed.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Arquivos de parametrização R47 (*.par)"));
    return chosen(dialog);
}
