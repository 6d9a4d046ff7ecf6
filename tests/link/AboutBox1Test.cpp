/*
 * Tests TAboutBox1, the password dialog shown for the link: its labels and buttons, a masked field
 * capped at 50 characters, and the answer each way of closing it gives. Unlike TAboutBox, its
 * answer() is optional: either a code, or nothing, which means the link is to be closed. One
 * dialog object is reused across all cases, so the field must come up empty and be cleared after
 * every answer.
 */
#include "AboutBoxTestSupport.h"

#include "link/dialogs/AboutBox1.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

TEST(AboutBox1, ControlsAsTheUserSeesThem)
{
    TAboutBox1 dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("AboutBox1"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Senha de acesso"));
    EXPECT_EQ(childOf<QLabel>(dialog, "Label1")->text(), QStringLiteral("O acesso remoto a este controlador requer"));
    EXPECT_EQ(childOf<QLabel>(dialog, "Label2")->text(), QStringLiteral("uma senha."));
    EXPECT_EQ(childOf<QLabel>(dialog, "Label3")->text(), QStringLiteral("Digite a sua senha de acesso!"));
    EXPECT_EQ(childOf<QPushButton>(dialog, "OKButton")->text(), QStringLiteral("OK"));
    EXPECT_TRUE(childOf<QPushButton>(dialog, "OKButton")->isDefault());
    EXPECT_EQ(childOf<QPushButton>(dialog, "Button2")->text(), QStringLiteral("Cancela"));

    execAnswering(dialog, [](QDialog& shown) {
        EXPECT_TRUE(shown.isModal());
        expectFixedAndCentred(shown);
        auto* edit = childOf<QLineEdit>(shown, "Edit1");
        EXPECT_EQ(shown.focusWidget(), edit);
        // Typed characters show as asterisks on screen while text() keeps the real characters.
        QTest::keyClicks(edit, QStringLiteral("abcd"));
        EXPECT_EQ(edit->displayText(), QStringLiteral("****"));
        // The field refuses what could not take part in the code.
        QTest::keyClicks(edit, QString(60, QLatin1Char('x')));
        // Four letters plus 60 x's stop at the 50-character cap, so the field keeps abcd and 46
        // x's.
        EXPECT_EQ(edit->text().size(), 50);
        childOf<QPushButton>(shown, "Button2")->click();
    });
}

struct LinkPasswordCase {
    QString typed;
    QString how;
    std::optional<std::uint16_t> expected; // nothing: close the link
};

// An empty OK, Cancela and Escape all give nothing. Sixty x's give the same code TAboutBox gives
// them, because only the 50 characters the field keeps take part.
const LinkPasswordCase linkPasswordCases[] = {
    {QStringLiteral("Senha"), QStringLiteral("OKButton"), 0x3531},
    {QStringLiteral("senha"), QStringLiteral("Enter"), 0xF2B0},
    // No read-only access over the link: the text is just a password.
    {QStringLiteral("trovamp"), QStringLiteral("OKButton"), 0x3E97},
    {QString(), QStringLiteral("OKButton"), std::nullopt},
    {QStringLiteral("Senha"), QStringLiteral("Button2"), std::nullopt},
    {QStringLiteral("Senha"), QStringLiteral("Escape"), std::nullopt},
    {QString(60, QLatin1Char('x')), QStringLiteral("Enter"), 0x449C},
};

TEST(AboutBox1, AnswersGiveTheEnteredCodeOrClose)
{
    TAboutBox1 dialog;
    auto* edit = childOf<QLineEdit>(dialog, "Edit1");
    for (const LinkPasswordCase& c : linkPasswordCases) {
        execAnswering(dialog, [&](QDialog& shown) {
            // The field starts empty on every showing, so nothing typed for the previous case
            // carries over.
            EXPECT_TRUE(edit->text().isEmpty()) << c.how.toStdString();
            EXPECT_EQ(shown.focusWidget(), edit);
            typeAndAnswer(shown, c.typed, c.how);
        });
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.answer(), c.expected) << c.typed.toStdString() << " / " << c.how.toStdString();
        EXPECT_TRUE(edit->text().isEmpty());
    }
}

// redrawDisplayPage1 is emitted once per exec(), and already before the answer callback runs. The
// count is one during the first showing and two after the second.
TEST(AboutBox1, AsksForDisplayPage1EachTimeItIsShown)
{
    TAboutBox1 dialog;
    QSignalSpy redraws(&dialog, &TAboutBox1::redrawDisplayPage1);
    execAnswering(dialog, [&](QDialog& shown) {
        EXPECT_EQ(redraws.count(), 1);
        typeAndAnswer(shown, QStringLiteral("Senha"), QStringLiteral("OKButton"));
    });
    execAnswering(dialog, [&](QDialog& shown) { typeAndAnswer(shown, QString(), QStringLiteral("Button2")); });
    EXPECT_EQ(redraws.count(), 2);
}

} // namespace
