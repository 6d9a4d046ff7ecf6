#pragma once
// A widget or action of the window by its object name; a missing one fails the test.
#include <QObject>
#include <QString>
#include <gtest/gtest.h>

template <class W>
W* findNamed(const QObject& root, const char* name)
{
    auto* w = root.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}
