#pragma once
// One field of the CSV files the fleet writes for spreadsheets (the registry's
// export, the alarm log). Quoted only when it must be (a comma, a semicolon,
// a quote, a line break, a blank at either end), quotes doubled. Text that a
// spreadsheet would run as a formula (=, +, -, @ first: a unit named
// "=HYPERLINK(...)") is written behind an apostrophe, which the registry's
// import takes off again.
#include <QString>

class TCsvText {
public:
    static QString field(QString text);
    // A field as read back: the apostrophe before a formula's first character taken off.
    static QString unguard(const QString& text);
};
