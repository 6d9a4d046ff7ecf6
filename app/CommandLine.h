#pragma once
#include "app/LinkOptions.h"

#include <QString>
#include <QStringList>

// The program's options: which link the window uses and whether it connects at start.
struct TCommandLine {
    TLinkOptions options;
    bool demo = false;
    bool showHelp = false;
    bool showVersion = false;
    QString error; // set when the arguments cannot be understood
    // The --tcp endpoint is malformed: refused before the window system starts,
    // since no option of Qt's own can make it right.
    bool badEndpoint = false;

    static TCommandLine parse(const QStringList& arguments);
    static QString helpText();
};
