#pragma once
#include "config/LinkOptions.h"

#include <QString>
#include <QStringList>

// The program's options: which link the window uses and whether it connects at start.
struct TCommandLine {
    TLinkOptions options;
    bool demo = false;
    bool showHelp = false;
    bool showVersion = false;
    QString error; // set when the arguments cannot be understood
    // An option of this program has a value it cannot take (a malformed --tcp
    // endpoint, no --serial port, no --replay file, a --replay-speed out of
    // range): refused before the window system starts, since no option of
    // Qt's own can make it right.
    bool badValue = false;

    static TCommandLine parse(const QStringList& arguments);
    static QString helpText();
};
