#pragma once
// Answers the window's modal dialogs as a user would, from a timer that looks
// for the active modal dialog: types a password and presses a button, and
// records which dialogs were shown.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

class DialogAnswerer {
public:
    // The parameter prompt is answered with `password` ("OKButton"), or with the
    // named button when `button` is given; notices are closed with "OKButton".
    explicit DialogAnswerer(QString password, QString button = QStringLiteral("OKButton"))
        : m_password(std::move(password)), m_button(std::move(button))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(50);
    }

    QStringList shown; // object names of the dialogs answered, in order

private:
    void look()
    {
        QWidget* box = QApplication::activeModalWidget();
        // Only the password dialogs and the notice; file dialogs are the test's own.
        if (!box || box == m_last || !box->objectName().startsWith(QLatin1String("AboutBox")))
            return;
        m_last = box;
        shown.append(box->objectName());
        if (box->objectName() == QLatin1String("AboutBox")) {
            QTest::keyClicks(box->findChild<QLineEdit*>(QStringLiteral("Edit1")), m_password);
            box->findChild<QPushButton*>(m_button)->click();
        } else if (auto* ok = box->findChild<QPushButton*>(QStringLiteral("OKButton"))) {
            ok->click();
        }
        // The same dialog object may be shown again later.
        QTimer::singleShot(0, &m_timer, [this] { m_last = nullptr; });
    }

    QString m_password;
    QString m_button;
    QWidget* m_last = nullptr;
    QTimer m_timer;
};
