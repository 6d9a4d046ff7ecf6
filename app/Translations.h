#pragma once
// The window speaks Brazilian Portuguese whatever the desktop's language: Qt's
// own dialogs and buttons ("Cancelar", "Salvar", "Examinar em") come from the
// system's Qt translations, loaded here once at start.
#include <QString>

class QCoreApplication;

namespace Translations {
// Installs Qt's pt_BR catalogues found in the system's translation folder.
// Returns what could not be loaded (empty when all were), for a start-up note.
QString install(QCoreApplication& app);
} // namespace Translations
