/*
 * Loads each listed Qt catalogue in pt_BR from Qt's translations folder and installs it on the
 * application; the names that failed come back in one message, empty when all loaded.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

QString Translations::install(QCoreApplication& app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QStringList missing;
    // qtbase holds the texts of every widget and dialog the window uses.
    for (const char* catalogue : {"qtbase"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QStringLiteral("%1_pt_BR").arg(QLatin1String(catalogue)), folder)) {
            QCoreApplication::installTranslator(translator);
        } else {
            // A translator that failed to load is deleted rather than left as a child of app.
            delete translator;
            missing << QLatin1String(catalogue);
        }
    }
    return missing.isEmpty() ? QString()
                             : QStringLiteral("Qt translations not found in %1: %2").arg(folder, missing.join(u", "));
}
