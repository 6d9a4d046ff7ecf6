/*
 * Lays a frame out as rows of text and sends only the rows that differ from those last drawn, each
 * moved to by its row number and erased to the end of the line.
 */
#include "cli/WatchScreen.h"

#include "panel/PanelLayout.h"

QStringList TWatchScreen::rows(const TFrame& f)
{
    QStringList out;
    out << f.title;
    out << QStringLiteral("+----------------------+");
    // Truncating to exactly 20 characters keeps the box's right edge aligned.
    out << QStringLiteral("| %1 |").arg(f.line1.leftJustified(20, u' ', true));
    out << QStringLiteral("| %1 |").arg(f.line2.leftJustified(20, u' ', true));
    out << QStringLiteral("+----------------------+  page %1").arg(f.page);
    QString lamps;
    for (int i = 0; i < ledCount; ++i) {
        const TLampState& lamp = f.leds.lamps[static_cast<std::size_t>(i)];
        // Flashing outranks lit: '~' flashing, '*' lit, blank otherwise.
        const QChar mark = lamp.flashing ? u'~' : lamp.lit ? u'*' : u' ';
        lamps += QStringLiteral("[%1]%2 ").arg(mark).arg(QString::fromLatin1(TPanelLayout::leds()[static_cast<std::size_t>(i)].name));
    }
    out << lamps.trimmed();
    out << f.notice;
    out << f.footer;
    out << f.keys;
    return out;
}

QByteArray TWatchScreen::update(const TFrame& frame)
{
    const QStringList next = rows(frame);
    QByteArray bytes;
    if (!cleared) {
        bytes += "\x1b[2J";
        cleared = true;
    }
    for (int i = 0; i < next.size(); ++i) {
        if (i < drawn.size() && drawn[i] == next[i])
            continue;
        bytes += "\x1b[" + QByteArray::number(i + 1) + ";1H" + next[i].toUtf8() + "\x1b[K";
    }
    drawn = next;
    return bytes;
}
