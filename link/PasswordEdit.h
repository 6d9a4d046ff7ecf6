#pragma once
#include <QLineEdit>

// The entry field of the password dialogs: shows "*" for each character and
// takes no more characters than take part in a password's code.
class TPasswordEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TPasswordEdit(QWidget* parent = nullptr);
};
