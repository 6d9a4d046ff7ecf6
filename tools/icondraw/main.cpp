// Draws the program's icon for the desktop: the controller's face reduced to
// what still reads at 16 pixels (the dark enclosure, the two-line display in
// the panel's own colours, a green and a red lamp), written as PNG at each
// size the desktop's icon theme asks for.
//   icondraw <output folder> <size>...   → <folder>/<size>x<size>/apps/r47remote.png
#include "files/AtomicFile.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // Enclosure.
    const QRectF body(s * 0.04, s * 0.10, s * 0.92, s * 0.80);
    QLinearGradient metal(body.topLeft(), body.bottomLeft());
    metal.setColorAt(0, QColor(66, 71, 78));
    metal.setColorAt(1, QColor(28, 30, 34));
    p.setPen(QPen(QColor(12, 13, 15), std::max(1.0, s / 48)));
    p.setBrush(metal);
    p.drawRoundedRect(body, s * 0.10, s * 0.10);
    // The display: aqua dots on the panel's dark cyan, two lines.
    const QRectF lcd(s * 0.14, s * 0.22, s * 0.72, s * 0.30);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 43, 43));
    p.drawRoundedRect(lcd, s * 0.03, s * 0.03);
    const int columns = size >= 48 ? 10 : size >= 24 ? 5 : 3;
    const double cell = lcd.width() / (columns + 1);
    const double dot = std::max(1.0, cell * 0.55);
    p.setBrush(QColor(0, 255, 255));
    for (int row = 0; row < 2; ++row)
        for (int c = 0; c < columns; ++c) {
            if (row == 1 && c >= columns - columns / 3)
                continue; // a shorter second line
            const double x = lcd.left() + cell * (c + 0.5) + (cell - dot) / 2;
            const double y = lcd.top() + lcd.height() * (row == 0 ? 0.22 : 0.60);
            p.drawRect(QRectF(x, y, dot, dot * (size >= 32 ? 1.4 : 1.0)));
        }
    // Two lamps.
    auto lamp = [&](double cx, const QColor& colour) {
        const QPointF centre(s * cx, s * 0.70);
        const double r = s * 0.075;
        QRadialGradient glow(centre, r);
        glow.setColorAt(0, colour.lighter(160));
        glow.setColorAt(1, colour);
        p.setBrush(glow);
        p.drawEllipse(centre, r, r);
    };
    lamp(0.30, QColor(40, 200, 70));
    lamp(0.70, QColor(220, 50, 40));
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: icondraw <output folder> <size>...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "icondraw: %s is not a size between 8 and 1024\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = out.filePath(folder + QStringLiteral("/r47remote.png"));
        QByteArray png;
        QBuffer buffer(&png);
        if (!out.mkpath(folder) || !buffer.open(QIODevice::WriteOnly) || !drawIcon(size).save(&buffer, "PNG")) {
            std::fprintf(stderr, "icondraw: cannot draw %s\n", qPrintable(file));
            return 1;
        }
        if (const TAtomicFile::TError error = TAtomicFile::save(file, png); error.failed()) {
            std::fprintf(stderr, "icondraw: cannot write %s: %s\n", qPrintable(file), std::strerror(error.errnum));
            return 1;
        }
    }
    return 0;
}
