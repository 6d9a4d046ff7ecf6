/*
 * Installs the program's translations on the running application and reads the texts of three
 * standard dialog buttons and two file dialog labels. It then removes and deletes every translator
 * the application holds before comparing what it read, so later tests in the same process see Qt's
 * English again.
 */
#include "app/Translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

// Qt's own buttons and dialogs speak the window's language, not English.
TEST(Translations, QtsOwnButtonsAndDialogsSpeakPortuguese)
{
    const QString missing = Translations::install(*qApp);
    EXPECT_TRUE(missing.isEmpty()) << missing.toStdString();
    QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    // The mnemonic marker '&' is dropped so that only the words are compared.
    const QString save = box.button(QDialogButtonBox::Save)->text().remove(u'&');
    const QString cancel = box.button(QDialogButtonBox::Cancel)->text().remove(u'&');
    const QString close = box.button(QDialogButtonBox::Close)->text().remove(u'&');
    // The file dialog's labels come from the same catalogue.
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    const QString fileName = QCoreApplication::translate("QFileDialog", "File &name:");
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    EXPECT_EQ(save, QStringLiteral("Salvar"));
    EXPECT_EQ(cancel, QStringLiteral("Cancelar"));
    EXPECT_EQ(close, QStringLiteral("Fechar"));
    EXPECT_NE(lookIn, QStringLiteral("Look in:"));
    EXPECT_NE(fileName, QStringLiteral("File &name:"));
}
