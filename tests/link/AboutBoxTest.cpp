/*
 * Tests TAboutBox, the password dialog that also offers read-only access. It checks the labels and
 * buttons, a masked Edit1 capped at 50 characters, and the 16-bit code answer() gives for each way
 * of answering. One dialog serves every case in turn, so the field must be empty when shown and
 * cleared after each answer.
 */
#include "AboutBoxTestSupport.h"

#include "link/dialogs/AboutBox.h"

#include <QLabel>

namespace {

TEST(AboutBox, ControlsAsTheUserSeesThem)
{
    TAboutBox dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("AboutBox"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Senha de acesso"));
    EXPECT_EQ(childOf<QLabel>(dialog, "Label1")->text(), QStringLiteral("Digite a sua senha de acesso"));
    EXPECT_EQ(childOf<QPushButton>(dialog, "Button1")->text(), QStringLiteral("Acesso 'somente leitura'"));
    EXPECT_EQ(childOf<QPushButton>(dialog, "OKButton")->text(), QStringLiteral("OK"));
    EXPECT_TRUE(childOf<QPushButton>(dialog, "OKButton")->isDefault());
    EXPECT_EQ(childOf<QPushButton>(dialog, "Button2")->text(), QStringLiteral("Cancela"));

    execAnswering(dialog, [](QDialog& shown) {
        EXPECT_TRUE(shown.isModal());
        expectFixedAndCentred(shown);
        auto* edit = childOf<QLineEdit>(shown, "Edit1");
        EXPECT_EQ(shown.focusWidget(), edit);
        // Three letters show as three asterisks; the 60 x's typed after them stop at the
        // 50-character cap.
        QTest::keyClicks(edit, QStringLiteral("abc"));
        EXPECT_EQ(edit->displayText(), QStringLiteral("***"));
        // The field refuses what could not take part in the code.
        QTest::keyClicks(edit, QString(60, QLatin1Char('x')));
        EXPECT_EQ(edit->text().size(), 50);
        childOf<QPushButton>(shown, "Button2")->click();
    });
}

struct AnswerCase {
    QString typed;
    QString how;
    std::uint16_t expected;
};

// One dialog answers them all in turn, as the window's single instance does:
// no answer may leak into the next one.
const AnswerCase answerCases[] = {
    {QStringLiteral("Senha"), QStringLiteral("OKButton"), 0x3531},
    {QStringLiteral("senha"), QStringLiteral("Enter"), 0xF2B0},
    {QStringLiteral("Senha"), QStringLiteral("Button1"), 0},
    {QStringLiteral("trovamp"), QStringLiteral("OKButton"), 0},
    {QStringLiteral("Trovamp"), QStringLiteral("OKButton"), 0xFCB6},
    {QString(), QStringLiteral("OKButton"), 0xFFFF},
    {QStringLiteral("Senha"), QStringLiteral("Button2"), 0xFFFF},
    {QStringLiteral("Senha"), QStringLiteral("Escape"), 0xFFFF},
    // The field takes 50 characters; the rest of what is typed never reaches the code.
    {QString(60, QLatin1Char('x')), QStringLiteral("OKButton"), 0x449C},
};

TEST(AboutBox, AnswersGiveTheEnteredCode)
{
    TAboutBox dialog;
    auto* edit = childOf<QLineEdit>(dialog, "Edit1");
    for (const AnswerCase& c : answerCases) {
        execAnswering(dialog, [&](QDialog& shown) {
            EXPECT_TRUE(edit->text().isEmpty()) << c.how.toStdString();
            EXPECT_EQ(shown.focusWidget(), edit);
            typeAndAnswer(shown, c.typed, c.how);
        });
        EXPECT_FALSE(dialog.isVisible());
        // answer() is read only after exec() has returned and the dialog is hidden, so it must
        // still hold the value set by the last close.
        EXPECT_EQ(dialog.answer(), c.expected) << c.typed.toStdString() << " / " << c.how.toStdString();
        EXPECT_TRUE(edit->text().isEmpty());
    }
}

} // namespace
