// The terminal panel redraws only the rows that changed, and everything after a resize.
#include "cli/WatchScreen.h"

#include <gtest/gtest.h>

namespace {
TWatchScreen::TFrame frame()
{
    TWatchScreen::TFrame f;
    f.title = QStringLiteral("R47 Pmo (On line)");
    f.line1 = QStringLiteral("Automatico  08:00:00");
    f.line2 = QStringLiteral("  Rede Alimentando  ");
    f.leds[TLed::rok].lit = true;
    f.leds[TLed::red].flashing = true;
    f.footer = QStringLiteral("q quit");
    return f;
}
} // namespace

TEST(WatchScreen, DrawsThePanelThenOnlyWhatChanged)
{
    TWatchScreen screen;
    TWatchScreen::TFrame f = frame();
    // rows() is static and needs no screen; index 2 is the first display line inside its border,
    // the row the update below moves to as terminal row 3.
    const QStringList rows = TWatchScreen::rows(f);
    EXPECT_EQ(rows[2], QStringLiteral("| Automatico  08:00:00 |"));
    EXPECT_TRUE(rows[5].contains(QStringLiteral("[*]rok"))) << rows[5].toStdString();
    EXPECT_TRUE(rows[5].contains(QStringLiteral("[~]red"))) << rows[5].toStdString();
    EXPECT_TRUE(rows[5].contains(QStringLiteral("[ ]gac"))) << rows[5].toStdString();

    const QByteArray first = screen.update(f);
    // The first update draws every row, each ended by an erase to the end of the line, so there
    // are as many erases as rows.
    EXPECT_EQ(first.count("\x1b[K"), rows.size());
    // An unchanged frame yields no bytes at all.
    EXPECT_TRUE(screen.update(f).isEmpty());

    f.line1 = QStringLiteral("Automatico  08:00:01");
    // Only line1 changed, so one cursor move to row 3, column 1 and that single row are written.
    EXPECT_EQ(screen.update(f), QByteArray("\x1b[3;1H| Automatico  08:00:01 |\x1b[K"));

    // A line longer than the display is cut at its 20 characters.
    f.line2 = QStringLiteral("0123456789012345678901234");
    EXPECT_EQ(screen.update(f), QByteArray("\x1b[4;1H| 01234567890123456789 |\x1b[K"));

    screen.invalidate();
    const QByteArray redraw = screen.update(f);
    // After invalidate the next update clears the whole screen first and then draws every row
    // again.
    EXPECT_TRUE(redraw.startsWith("\x1b[2J"));
    EXPECT_EQ(redraw.count("\x1b[K"), rows.size());
}
