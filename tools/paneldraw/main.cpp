// Draws the front of both controller variants, with the display window, the
// lamp bezels, the key caps and the arrow cluster exactly where the panel
// layout table puts the widgets laid over them, and writes the panel pictures
// plus the ten "pressed" arrow-key pictures as JPEG.
//
// A pressed picture is cut from a second drawing of the whole panel with that
// one key drawn pressed, so its surroundings match the panel pixel for pixel.
#include "files/AtomicFile.h"
#include "panel/widgets/JpegImage.h"
#include "panel/PanelLayout.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Quality passed to TJpegImage::encode for every picture written, whole panels and pressed
// cut-outs alike.
constexpr int jpegQuality = 85;

// Colours of one panel variant: the enclosure and faceplate gradients, and an accent used for the
// subtitle, the rule under the brand and the footer stripe.
struct Theme {
    QColor enclosureTop, enclosureBottom;
    QColor plateTop, plateBottom;
    QColor accent;
    const char* subtitle;
};

const Theme& themeOf(TPanelVariant v)
{
    // Built once on first use; any variant other than Solvane gets this theme.
    static const Theme pmo{QColor(38, 40, 44), QColor(18, 19, 21), QColor(66, 71, 78), QColor(48, 52, 58),
                           QColor(230, 126, 34), "CONTROLADOR DE GRUPO GERADOR"};
    static const Theme solvane{QColor(34, 40, 46), QColor(16, 19, 23), QColor(54, 72, 86), QColor(38, 52, 63),
                               QColor(32, 170, 186), "CONTROLADOR DE SINCRONISMO"};
    return v == TPanelVariant::Solvane ? solvane : pmo;
}

// Bold by default; letter spacing is set in absolute pixels and only when non-zero, so plain calls
// keep the font's own spacing.
QFont font(int pixelSize, bool bold = true, double spacing = 0)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// The lamp's top-left corner comes from the geometry, indexed by the enum's value; its size is the
// same square lampSize for every lamp.
QRect ledRect(const TPanelGeometry& g, TLed led)
{
    return QRect(g.leds[static_cast<int>(led)], QSize(TPanelLayout::lampSize, TPanelLayout::lampSize));
}

// Fractional centre, unlike QRect::center, which rounds to whole pixels; the round shapes drawn
// around lamps and caps stay centred on even sizes.
QPointF centreOf(const QRect& r)
{
    return QPointF(r.x() + r.width() / 2.0, r.y() + r.height() / 2.0);
}

void drawScrew(QPainter& p, QPointF c)
{
    // The highlight's centre sits 2 px up and left of the screw, so the head looks lit from the
    // top left.
    QRadialGradient g(c - QPointF(2, 2), 9);
    g.setColorAt(0, QColor(200, 202, 205));
    g.setColorAt(1, QColor(90, 92, 96));
    p.setPen(QPen(QColor(10, 10, 10), 1));
    p.setBrush(g);
    p.drawEllipse(c, 7, 7);
    p.setPen(QPen(QColor(40, 40, 42), 2));
    p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
    p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
}

// Layers from the outside in: the cabinet colour, the enclosure 6 px in, an edge line at 9 px, the
// faceplate 34 px in with its highlight, and four screws 20 px from the corners, between the
// enclosure edge and the plate.
void drawBackground(QPainter& p, const TPanelGeometry& g, const Theme& t)
{
    const QRectF all(0, 0, g.pictureSize.width(), g.pictureSize.height());
    p.fillRect(all, QColor(120, 124, 128)); // the cabinet door around the controller
    QLinearGradient enclosure(0, 0, 0, all.height());
    enclosure.setColorAt(0, t.enclosureTop);
    enclosure.setColorAt(1, t.enclosureBottom);
    p.setPen(QPen(QColor(8, 8, 9), 2));
    p.setBrush(enclosure);
    p.drawRoundedRect(all.adjusted(6, 6, -6, -6), 22, 22);
    p.setPen(QPen(QColor(95, 99, 104), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(all.adjusted(9, 9, -9, -9), 20, 20);

    // The membrane overlay of the faceplate.
    const QRectF plate = all.adjusted(34, 34, -34, -34);
    QLinearGradient face(0, plate.top(), 0, plate.bottom());
    face.setColorAt(0, t.plateTop);
    face.setColorAt(1, t.plateBottom);
    p.setPen(QPen(QColor(12, 13, 14), 2));
    p.setBrush(face);
    p.drawRoundedRect(plate, 12, 12);
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(plate.adjusted(2, 2, -2, -2), 10, 10);

    const qreal in = 20;
    for (QPointF c : {all.topLeft() + QPointF(in, in), all.topRight() + QPointF(-in, in),
                      all.bottomLeft() + QPointF(in, -in), all.bottomRight() + QPointF(-in, -in)})
        drawScrew(p, c);
}

void drawBrand(QPainter& p, const TPanelGeometry& g, const Theme& t)
{
    const QRect frame = g.displayFrame;
    // The brand block is placed relative to the display frame: `base` lies 58 px above it, the
    // name fills the 44 px above `base`, and the subtitle and a 150 px accent rule follow below.
    const int base = frame.top() - 58;
    p.setPen(QColor(245, 245, 245));
    p.setFont(font(34, true));
    const QRect brandRect(frame.left() - 6, base - 44, 420, 44);
    p.drawText(brandRect, Qt::AlignLeft | Qt::AlignBottom, QString::fromLatin1(g.brand));
    p.setPen(t.accent);
    p.setFont(font(11, true, 1.5));
    p.drawText(QRect(frame.left() - 4, base + 4, 420, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(t.subtitle));
    p.fillRect(QRect(frame.left() - 4, base + 24, 150, 3), t.accent);

    p.setPen(QColor(170, 176, 182));
    p.setFont(font(13, true, 3));
    // The series label is right-aligned 70 px from the picture's right edge, at a fixed height
    // near the top.
    const int right = g.pictureSize.width() - 70;
    p.drawText(QRect(right - 300, 52, 300, 20), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("R47 SERIES"));
}

void drawDisplayWindow(QPainter& p, const TPanelGeometry& g)
{
    const QRectF frame = g.displayFrame;
    // The bezel reaches 16 px beyond the frame; the frame itself ends up plain black, since the
    // display widget covers exactly that rectangle.
    const QRectF bezel = frame.adjusted(-16, -16, 16, 16);
    QLinearGradient bg(0, bezel.top(), 0, bezel.bottom());
    bg.setColorAt(0, QColor(22, 23, 25));
    bg.setColorAt(1, QColor(48, 50, 54));
    p.setPen(QPen(QColor(120, 126, 132), 1.5));
    p.setBrush(bg);
    p.drawRoundedRect(bezel, 9, 9);
    // A thin recess line makes the window read as set into the plate.
    p.setPen(QPen(QColor(0, 0, 0), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame.adjusted(-2, -2, 2, 2));
    p.fillRect(frame, Qt::black);
}

void drawLampBezel(QPainter& p, const QRect& lamp, const QColor& off)
{
    const QPointF c = centreOf(lamp);
    // Gradient radius 12: dark out to 55%, a bright ring at 80%, then a dark rim; the lamp's off
    // colour fills the inner 6.5 px disc.
    QRadialGradient ring(c, 12);
    ring.setColorAt(0.55, QColor(10, 10, 10));
    ring.setColorAt(0.8, QColor(150, 154, 160));
    ring.setColorAt(1.0, QColor(40, 42, 45));
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(c, 12, 12);
    p.setBrush(off);
    p.drawEllipse(c, 6.5, 6.5);
}

QColor offColour(TLed led)
{
    const TLedSpec& s = TPanelLayout::led(led);
    return QColor(s.offR, s.offG, s.offB);
}

void drawKeyCap(QPainter& p, const QRect& key, bool pressed)
{
    // The cap is inset 3 px; pressed shrinks the shadow offset from (2, 3) to (1, 1) and flips the
    // gradient so the top turns dark.
    const QRectF cap = QRectF(key).adjusted(3, 3, -3, -3);
    // Drop shadow, then the cap with a lit upper edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawRoundedRect(cap.translated(pressed ? 1 : 2, pressed ? 1 : 3), 8, 8);
    QLinearGradient fill(0, cap.top(), 0, cap.bottom());
    fill.setColorAt(0, pressed ? QColor(22, 24, 27) : QColor(52, 56, 61));
    fill.setColorAt(1, pressed ? QColor(40, 43, 47) : QColor(26, 28, 31));
    p.setPen(QPen(QColor(105, 111, 118), 1.2));
    p.setBrush(fill);
    p.drawRoundedRect(cap, 8, 8);
}

struct Legend {
    const char* line1;
    const char* line2;
    QColor mark; // coloured stripe of the key's function; invalid for none
};

// Legends of the key codes: 1 automatic, 2 manual, 3 inhibited, 4 alarm
// reset, 5 start, 6 stop, 7/8 close/open the generator contactor, 9/0
// close/open the mains contactor.
const Legend legends[10] = {
    {"AUTO", nullptr, QColor(60, 200, 80)},
    {"MANUAL", nullptr, QColor(235, 70, 60)},
    {"INIBIDO", nullptr, QColor(235, 70, 60)},
    {"RESET", "ALARME", QColor(253, 199, 11)},
    {"START", "I", QColor(60, 200, 80)},
    {"STOP", "O", QColor(235, 70, 60)},
    {"FECHA", "GRUPO", QColor()},
    {"ABRE", "GRUPO", QColor()},
    {"FECHA", "REDE", QColor()},
    {"ABRE", "REDE", QColor()},
};

void drawKeys(QPainter& p, const TPanelGeometry& g)
{
    for (int i = 0; i < 10; ++i) {
        const QRect key = g.keys[i];
        drawKeyCap(p, key, false);
        const Legend& l = legends[i];
        // Keys 0 to 3 have a lamp in the cap's left edge; keys 4 and 5 are start and stop, and 6
        // to 9 the contactor keys.
        const bool rightColumn = i < 4;
        // Solvane gets smaller fonts throughout, for its smaller key caps.
        const bool small = g.variant == TPanelVariant::Solvane;
        p.setPen(QColor(240, 240, 240));
        if (rightColumn) {
            // The lamp sits in the cap's left edge; the legend takes the rest.
            QRect text = key.adjusted(20, 4, -5, -4);
            if (l.line2) {
                p.setFont(font(small ? 11 : 13));
                // A two-line legend splits the text area: the first line sits at the bottom of the
                // upper half, the second at the top of the lower half.
                p.drawText(text.adjusted(0, 0, 0, -text.height() / 2 + 2), Qt::AlignHCenter | Qt::AlignBottom,
                           QString::fromLatin1(l.line1));
                p.setFont(font(small ? 8 : 9, true));
                p.setPen(QColor(200, 204, 208));
                p.drawText(text.adjusted(0, text.height() / 2 + 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                           QString::fromLatin1(l.line2));
            } else {
                p.setFont(font(small ? 9 : 11));
                p.drawText(text, Qt::AlignCenter, QString::fromLatin1(l.line1));
            }
            if (l.mark.isValid())
                p.fillRect(QRect(key.left() + 22 + (key.width() - 28) / 2 - 12, key.bottom() - 11, 24, 3), l.mark);
        } else {
            const QRect text = key.adjusted(5, 8, -5, -14);
            // Keys 4 and 5 show their symbol (line2) large and in the key's colour above, and the
            // word below.
            if (i == 4 || i == 5) {
                // Start and stop carry the usual I / O symbols in colour.
                p.setPen(l.mark);
                p.setFont(font(small ? 20 : 24));
                p.drawText(text.adjusted(0, 0, 0, -text.height() / 2 + 4), Qt::AlignCenter,
                           QString::fromLatin1(l.line2));
                p.setPen(QColor(240, 240, 240));
                p.setFont(font(small ? 10 : 11));
                p.drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignCenter, QString::fromLatin1(l.line1));
            } else {
                p.setFont(font(small ? 10 : 11));
                p.drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignHCenter | Qt::AlignBottom,
                           QString::fromLatin1(l.line1));
                p.drawText(text.adjusted(0, text.height() / 2 + 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                           QString::fromLatin1(l.line2));
                // A small breaker glyph: closed bar for "fecha", open blade for "abre".
                const QPointF c(key.center().x() + 0.5, key.bottom() - 12);
                p.setPen(QPen(QColor(200, 204, 208), 1.6));
                p.drawLine(c + QPointF(-12, 0), c + QPointF(-5, 0));
                p.drawLine(c + QPointF(5, 0), c + QPointF(12, 0));
                // Even indexes (6 and 8, the "fecha" keys) get a closed bar; odd ones (7 and 9)
                // get a blade raised 6 px.
                if (i % 2 == 0)
                    p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
                else
                    p.drawLine(c + QPointF(-5, 0), c + QPointF(4, -6));
            }
        }
    }
}

void drawContactorBox(QPainter& p, const QRect& lamp)
{
    p.setPen(QPen(QColor(215, 220, 225), 1.6));
    p.setBrush(Qt::NoBrush);
    // The box reaches 15 px beyond the lamp on each side and 11 px above and below, so the lamp
    // sits inside it.
    p.drawRoundedRect(QRectF(lamp).adjusted(-15, -11, 15, 11), 4, 4);
}

// Mimic diagram: generator - engine and generator lamps - generator
// contactor - load - mains contactor - mains lamp - mains, along the lamp row.
void drawMimic(QPainter& p, const TPanelGeometry& g)
{
    const QRect mot = ledRect(g, TLed::mot);
    const QRect gok = ledRect(g, TLed::gok);
    const QRect gac = ledRect(g, TLed::gac);
    const QRect rac = ledRect(g, TLed::rac);
    const QRect rok = ledRect(g, TLed::rok);
    const qreal y = centreOf(mot).y();
    // The generator symbol sits 48 px left of the engine lamp and the mains symbol 50 px right of
    // the mains lamp; the load tap lies midway between the two contactor lamps.
    const qreal genX = centreOf(mot).x() - 48;
    const qreal mainsX = centreOf(rok).x() + 50;
    const qreal loadX = (centreOf(gac).x() + centreOf(rac).x()) / 2;
    const QColor line(215, 220, 225);

    p.setPen(QPen(line, 3, Qt::SolidLine, Qt::FlatCap));
    // The line stops 17 px short of each end centre, the symbols' radius, so it meets their edges.
    p.drawLine(QPointF(genX + 17, y), QPointF(mainsX - 17, y));
    // Load branch going down between the keys.
    p.drawLine(QPointF(loadX, y), QPointF(loadX, y + 26));
    QPainterPath arrow;
    // The arrowhead starts 2 px above the stem's end, so the two overlap with no gap.
    arrow.moveTo(loadX - 8, y + 24);
    arrow.lineTo(loadX + 8, y + 24);
    arrow.lineTo(loadX, y + 36);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(line);
    p.drawPath(arrow);
    p.setBrush(line);
    p.drawEllipse(QPointF(loadX, y), 4, 4);

    // Generator and mains symbols.
    p.setPen(QPen(line, 2.2));
    p.setBrush(QColor(30, 32, 35));
    p.drawEllipse(QPointF(genX, y), 17, 17);
    p.drawRoundedRect(QRectF(mainsX - 17, y - 17, 34, 34), 4, 4);
    p.setFont(font(15));
    p.setPen(line);
    p.drawText(QRectF(genX - 17, y - 17, 34, 34), Qt::AlignCenter, QStringLiteral("G"));
    QPainterPath sine;
    // 25 points trace one full period over 22 px with a 6 px amplitude; y is subtracted because
    // screen y grows downwards, so the wave rises first.
    for (int i = 0; i <= 24; ++i) {
        const qreal x = mainsX - 11 + i * 22.0 / 24;
        const qreal s = y - 6 * std::sin(i * 2 * 3.14159265 / 24);
        if (i == 0)
            sine.moveTo(x, s);
        else
            sine.lineTo(x, s);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(line, 2));
    p.drawPath(sine);

    drawContactorBox(p, gac);
    drawContactorBox(p, rac);

    // Captions above the lamps and under the end symbols.
    p.setFont(font(9, true, 0.5));
    p.setPen(QColor(205, 210, 216));
    // Each caption is a 90 px box centred on the given x, so short words stay centred over their
    // lamp.
    auto caption = [&p](qreal cx, qreal top, const char* text) {
        p.drawText(QRectF(cx - 45, top, 90, 13), Qt::AlignCenter, QString::fromLatin1(text));
    };
    const qreal above = y - 34;
    caption(centreOf(mot).x(), above, "MOTOR");
    caption(centreOf(gok).x(), above, "GRUPO");
    // The contactor captions sit 12 px higher, clear of the boxes that reach 11 px above those
    // lamps.
    caption(centreOf(gac).x(), above - 12, "CH. GRUPO");
    caption(centreOf(rac).x(), above - 12, "CH. REDE");
    caption(centreOf(rok).x(), above, "REDE");
    caption(loadX, y + 38, "CARGA");

    // The bezels come last, over the line, so the line runs into each lamp's ring instead of
    // across it.
    for (TLed led : {TLed::mot, TLed::gok, TLed::gac, TLed::rac, TLed::rok})
        drawLampBezel(p, ledRect(g, led), offColour(led));
}

// A printed strip along the foot of the plate.
void drawFooter(QPainter& p, const TPanelGeometry& g, const Theme& t)
{
    const int w = g.pictureSize.width();
    const int h = g.pictureSize.height();
    // The band is inset 70 px from each side and lies 112 px above the bottom; the accent dash
    // spans 14 to 54 px in, and the main text starts at 66 px, past it.
    const QRectF band(70, h - 112, w - 140, 34);
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.setBrush(QColor(0, 0, 0, 55));
    p.drawRoundedRect(band, 6, 6);
    p.fillRect(QRectF(band.left() + 14, band.center().y() - 1, 40, 3), t.accent);
    p.setPen(QColor(200, 205, 210));
    p.setFont(font(10, true, 2));
    p.drawText(band.adjusted(66, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("R47 SERIES  \u00b7  CONTROLE DE GRUPOS GERADORES"));
    p.setPen(QColor(150, 156, 162));
    p.setFont(font(10, false, 1));
    p.drawText(band.adjusted(14, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("MODBUS RTU"));
}

void drawArrowGlyph(QPainter& p, QPointF c, TArrowRole role, qreal size)
{
    // Tip `size` from the centre, base 0.6 × `size` on the opposite side; the centre key returns
    // before filling, since it is labelled with text.
    QPainterPath tri;
    switch (role) {
    case TArrowRole::top:
        tri.moveTo(c.x(), c.y() - size);
        tri.lineTo(c.x() + size, c.y() + size * 0.6);
        tri.lineTo(c.x() - size, c.y() + size * 0.6);
        break;
    case TArrowRole::bottom:
        tri.moveTo(c.x(), c.y() + size);
        tri.lineTo(c.x() + size, c.y() - size * 0.6);
        tri.lineTo(c.x() - size, c.y() - size * 0.6);
        break;
    case TArrowRole::left:
        tri.moveTo(c.x() - size, c.y());
        tri.lineTo(c.x() + size * 0.6, c.y() - size);
        tri.lineTo(c.x() + size * 0.6, c.y() + size);
        break;
    case TArrowRole::right:
        tri.moveTo(c.x() + size, c.y());
        tri.lineTo(c.x() - size * 0.6, c.y() - size);
        tri.lineTo(c.x() - size * 0.6, c.y() + size);
        break;
    case TArrowRole::centre:
        return;
    }
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 238, 240));
    p.drawPath(tri);
}

void drawArrowCluster(QPainter& p, const TPanelGeometry& g, std::optional<TArrowRole> pressed)
{
    // The pad is sized by the union of this variant's pressed rectangles, its radius half their
    // shorter side less 2 px; a variant with no arrows leaves `bounds` empty.
    QRect bounds;
    for (const TArrowSpec& a : TPanelLayout::arrows())
        if (a.variant == g.variant)
            bounds = bounds.united(a.pressed);
    const QPointF c = centreOf(bounds);
    const qreal r = std::min(bounds.width(), bounds.height()) / 2.0 - 2;

    QRadialGradient pad(c - QPointF(r * 0.3, r * 0.3), r * 1.4);
    pad.setColorAt(0, QColor(44, 47, 52));
    pad.setColorAt(1, QColor(18, 19, 21));
    p.setPen(QPen(QColor(115, 121, 128), 2));
    p.setBrush(pad);
    p.drawEllipse(c, r, r);

    const bool small = g.variant == TPanelVariant::Solvane;
    for (const TArrowSpec& a : TPanelLayout::arrows()) {
        if (a.variant != g.variant)
            continue;
        // Only the key whose role equals `pressed` is drawn down; with no value every key is up.
        const bool down = pressed && *pressed == a.role;
        // The cap stays inside its pressed picture (with room for the 1 px
        // press offset) so the pressed picture holds the whole pressed cap.
        const QRectF cap = QRectF(a.area).adjusted(-2, -2, 2, 2).intersected(QRectF(a.pressed).adjusted(1, 1, -3, -3));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 120));
        // A pressed cap has no shadow and moves 1 px down and right, with a lighter and thicker
        // outline.
        if (!down)
            a.role == TArrowRole::centre ? p.drawEllipse(cap.translated(1.5, 2.5))
                                         : p.drawRoundedRect(cap.translated(1.5, 2.5), 9, 9);
        QLinearGradient fill(0, cap.top(), 0, cap.bottom());
        fill.setColorAt(0, down ? QColor(18, 20, 22) : QColor(70, 75, 82));
        fill.setColorAt(1, down ? QColor(46, 50, 55) : QColor(34, 37, 41));
        p.setPen(QPen(down ? QColor(160, 200, 230) : QColor(125, 131, 138), down ? 2 : 1.2));
        p.setBrush(fill);
        const QRectF shown = down ? cap.translated(1, 1) : cap;
        if (a.role == TArrowRole::centre) {
            p.drawEllipse(shown);
            p.setPen(QColor(235, 238, 240));
            p.setFont(font(small ? 10 : 12));
            p.drawText(shown, Qt::AlignCenter, QStringLiteral("OK"));
        } else {
            p.drawRoundedRect(shown, 9, 9);
            // The glyph is centred on the cap rounded to whole pixels.
            drawArrowGlyph(p, centreOf(shown.toRect()), a.role, small ? 8 : 10);
        }
    }
    p.setPen(QColor(190, 196, 202));
    p.setFont(font(9, true, 1));
    // The caption sits 6 px below the pad.
    p.drawText(QRectF(c.x() - 60, c.y() + r + 6, 120, 14), Qt::AlignCenter, QStringLiteral("PÁGINA"));
}

void drawRightColumnLamps(QPainter& p, const TPanelGeometry& g)
{
    for (TLed led : {TLed::autoMode, TLed::man, TLed::dsl, TLed::yel, TLed::red})
        drawLampBezel(p, ledRect(g, led), offColour(led));
}

QImage drawPanel(TPanelVariant variant, std::optional<TArrowRole> pressed)
{
    // Geometry and theme are chosen by variant; every drawing step reads positions from the same
    // geometry the panel widgets are placed by.
    const TPanelGeometry& g = TPanelLayout::geometry(variant);
    const Theme& t = themeOf(variant);
    // No alpha channel: the background fill covers every pixel before anything else is drawn.
    QImage image(g.pictureSize, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Later steps paint over earlier ones: keys over the mimic and footer, and the arrow cluster
    // last.
    drawBackground(p, g, t);
    drawBrand(p, g, t);
    drawDisplayWindow(p, g);
    drawMimic(p, g);
    drawFooter(p, g, t);
    drawKeys(p, g);
    drawRightColumnLamps(p, g);
    drawArrowCluster(p, g, pressed);
    p.end();
    return image;
}

bool writeJpeg(const QImage& image, const QString& path)
{
    QString error;
    // An empty result means encoding failed, with the reason in `error`; the bytes are then
    // written in one go by TAtomicFile and the path, size and byte count are printed.
    const QByteArray bytes = TJpegImage::encode(image, jpegQuality, &error);
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "paneldraw: cannot encode %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    if (const TAtomicFile::TError failure = TAtomicFile::save(path, bytes); failure.failed()) {
        std::fprintf(stderr, "paneldraw: cannot write %s: %s\n", qPrintable(path), std::strerror(failure.errnum));
        return false;
    }
    std::printf("%s %dx%d %lld bytes\n", qPrintable(path), image.width(), image.height(),
                static_cast<long long>(bytes.size()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the tool runs without a display; a QT_QPA_PLATFORM
    // that is already set is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object comes before any drawing, since QPainter needs it to render text with
    // QFont.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: paneldraw <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists()) {
        std::fprintf(stderr, "paneldraw: no folder %s\n", argv[1]);
        return 2;
    }
    bool ok = true;
    for (TPanelVariant variant : {TPanelVariant::Pmo, TPanelVariant::Solvane}) {
        const TPanelGeometry& g = TPanelLayout::geometry(variant);
        // `ok &=` keeps going after a failed file, so every picture is attempted and the exit
        // status is 1 if any failed.
        ok &= writeJpeg(drawPanel(variant, std::nullopt), out.filePath(QString::fromLatin1(g.pictureFile)));
        for (const TArrowSpec& a : TPanelLayout::arrows()) {
            if (a.variant != variant)
                continue;
            // The whole panel is redrawn with only this key pressed and then cut to the key's
            // pressed rectangle, so the cut-out's surroundings match the unpressed panel pixel for
            // pixel.
            const QImage pressedPanel = drawPanel(variant, a.role);
            ok &= writeJpeg(pressedPanel.copy(a.pressed), out.filePath(QString::fromLatin1(a.pictureFile)));
        }
    }
    return ok ? 0 : 1;
}
