#pragma once
// The file dialogs of "Arquivo / Abrir" and "Arquivo / Salvar" for .par files:
// each asks for a path and returns it, or nothing when the user cancels.
#include <QString>

#include <optional>

class QWidget;

class TParameterFileDialog {
public:
    static std::optional<QString> askOpen(QWidget* parent);
    static std::optional<QString> askSave(QWidget* parent);
};
