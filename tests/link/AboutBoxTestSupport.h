#pragma once
// Answering the modal password dialogs: the answer has to come from the event
// loop that exec() runs, so it is posted before exec() and waits for the dialog.
#include <QApplication>
#include <QScreen>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline int execAnswering(QDialog& dialog, std::function<void(QDialog&)> answer)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&dialog, answer, poll] {
        if (QApplication::activeModalWidget() == &dialog && dialog.isVisible()) {
            answer(dialog);
            return;
        }
        QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(0, *poll);
    const int result = dialog.exec();
    *poll = nullptr;
    return result;
}

template <class T>
T* childOf(QDialog& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Types `text` into Edit1 key by key, then answers with `how`: a button's
// object name, "Enter" or "Escape".
inline void typeAndAnswer(QDialog& dialog, const QString& text, const QString& how)
{
    auto* edit = childOf<QLineEdit>(dialog, "Edit1");
    QTest::keyClicks(edit, text);
    if (how == QLatin1String("Enter"))
        QTest::keyClick(edit, Qt::Key_Return);
    else if (how == QLatin1String("Escape"))
        QTest::keyClick(edit, Qt::Key_Escape);
    else
        childOf<QPushButton>(dialog, how.toLatin1().constData())->click();
}

// The dialog keeps one size and sits in the middle of its screen.
inline void expectFixedAndCentred(QDialog& dialog)
{
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.minimumSize().isEmpty());
    const QPoint offset = dialog.frameGeometry().center() - dialog.screen()->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 1);
}
