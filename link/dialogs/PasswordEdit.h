#pragma once
#include <QLineEdit>

// The entry field of the password dialogs: shows "*" for each character,
// takes no more characters than take part in a password's code, and refuses,
// with a short hint, a character the controller's character set does not have
// (it could only ever be sent as '?').
class TPasswordEdit : public QLineEdit {
    Q_OBJECT
public:
    static inline const QString refusedHint =
        QStringLiteral("Este caractere não pode fazer parte de uma senha do controlador.");

    explicit TPasswordEdit(QWidget* parent = nullptr);
};
