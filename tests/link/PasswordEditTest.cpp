#include "link/PasswordCodes.h"
#include "link/dialogs/PasswordEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// Key presses that carry these characters, as a keyboard layout or an input
// method delivers them (the test library's key clicks know only ASCII).
void typeText(QWidget& widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&widget, &release);
    }
}

// Typing into the field as a user does, one character at a time.
TEST(PasswordEdit, TakesWindows1252AndRefusesTheRestWithAHint)
{
    TPasswordEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    typeText(edit, QStringLiteral("€“ç”"));
    EXPECT_EQ(edit.text(), QStringLiteral("€“ç”"));
    EXPECT_FALSE(QToolTip::isVisible());

    typeText(edit, QStringLiteral("あ"));
    EXPECT_EQ(edit.text(), QStringLiteral("€“ç”")) << "the character is refused";
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), TPasswordEdit::refusedHint);

    // Pasted text with one such character is refused whole.
    edit.clear();
    edit.insert(QStringLiteral("abcΩ"));
    EXPECT_TRUE(edit.text().isEmpty());
    edit.insert(QStringLiteral("abc™"));
    EXPECT_EQ(edit.text(), QStringLiteral("abc™"));
    QToolTip::hideText();
}

} // namespace
