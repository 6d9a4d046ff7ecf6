#include "link/PasswordEdit.h"

#include "link/PasswordCodes.h"

TPasswordEdit::TPasswordEdit(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("Edit1"));
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // Refusing more keeps the user from believing that a longer password is checked in full.
    setMaxLength(TPasswordCodes::maxLength);
}
