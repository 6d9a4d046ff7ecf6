/*
 * Checks the wrong-password notice TAboutBox2: its object name, title, two label lines and OK
 * button, that it opens modal, fixed in size and centred, and that OK closes it with
 * QDialog::Accepted.
 */
#include "AboutBoxTestSupport.h"

#include "link/dialogs/AboutBox2.h"

#include <QLabel>

namespace {

TEST(AboutBox2, WrongPasswordNoticeClosesWithOk)
{
    TAboutBox2 dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("AboutBox2"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("AVISO! Senha incorreta"));
    EXPECT_EQ(childOf<QLabel>(dialog, "Label1")->text(),
              QStringLiteral("A senha digitada não corresponde a nenhuma das "));
    EXPECT_EQ(childOf<QLabel>(dialog, "Label2")->text(), QStringLiteral("senhas registradas no controlador."));
    EXPECT_EQ(childOf<QPushButton>(dialog, "OKButton")->text(), QStringLiteral("OK"));

    const int result = execAnswering(dialog, [](QDialog& shown) {
        EXPECT_TRUE(shown.isModal());
        expectFixedAndCentred(shown);
        childOf<QPushButton>(shown, "OKButton")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
