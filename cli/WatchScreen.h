#pragma once
// The front panel as lines of text for "r47ctl watch", and the bytes that
// bring the terminal from the last frame drawn to the next: only rows that
// changed are rewritten, so an idle panel costs nothing to show.
#include "panel/LedDecode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TWatchScreen {
public:
    struct TFrame {
        QString title;    // "R47 Pmo (On line)"
        QString line1;    // the display's two lines, 20 characters each
        QString line2;
        TLedStates leds;
        int page = 1;
        QString notice;   // what went wrong with the last poll; empty while it answers
        QString footer;   // key help, or the question of a key about to be sent
        QStringList keys; // which digit sends which panel key
    };

    static QStringList rows(const TFrame& frame);

    // Escape sequences for the rows that differ from those drawn last; after
    // invalidate() (a resize) every row is drawn again on a cleared screen.
    QByteArray update(const TFrame& frame);
    void invalidate() { drawn.clear(); cleared = false; }

private:
    QStringList drawn;
    bool cleared = true; // the terminal starts on a cleared alternate screen
};
