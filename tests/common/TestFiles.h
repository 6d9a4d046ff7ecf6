#pragma once
// Whole files for a test's set-up and checks.
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <gtest/gtest.h>

// Writes the bytes as the whole file; the test fails here when it cannot.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The whole file, or a text no test expects when it cannot be read (so an
// unreadable file never passes for an empty one).
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
