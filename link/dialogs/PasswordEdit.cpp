#include "link/dialogs/PasswordEdit.h"

#include "link/PasswordCodes.h"

#include <QToolTip>
#include <QValidator>

namespace {
class TWindows1252Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        return TPasswordCodes::encodable(input) ? Acceptable : Invalid;
    }
};
} // namespace

TPasswordEdit::TPasswordEdit(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("Edit1"));
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // Refusing more keeps the user from believing that a longer password is checked in full.
    setMaxLength(TPasswordCodes::maxLength);
    setValidator(new TWindows1252Validator(this));
    connect(this, &QLineEdit::inputRejected, this, [this] {
        // Also rejected: a character past the length limit, which needs no hint.
        if (text().size() < maxLength())
            QToolTip::showText(mapToGlobal(QPoint(0, height())), refusedHint, this);
    });
}
