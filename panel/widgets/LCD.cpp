/*
 * Draws a one-line dot-matrix text display into a cached RGB32 image, which paintEvent only
 * copies. Every setter ignores an unchanged value and otherwise re-renders. Cols and TamDOT go
 * through geometryChanged, which fixes the widget to sizeFor before re-rendering, so the widget
 * and the cache always have the same size.
 */
#include "panel/widgets/LCD.h"

#include "panel/LcdFont.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int cellColumns = 6;
constexpr int glyphColumns = 5;
constexpr int cellRows = 8;
} // namespace

TLCD::TLCD(QWidget* parent)
    : QWidget(parent)
{
    // Each paint fills its whole rect from the cache, which has the widget's size, so Qt need not
    // clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    geometryChanged();
}

QSize TLCD::sizeFor(int cols, int dotSize)
{
    // Each dot column or row takes dotSize pixels plus a one-pixel gap, with one more pixel at the
    // far edge: 20 columns of 1-pixel dots give (121 * 2 + 1) x (8 + 9) = 243 x 17.
    return {(cols * cellColumns + 1) * (dotSize + 1) + 1, dotSize * cellRows + 9};
}

QPoint TLCD::dotOrigin(int position, int column, int row) const
{
    // Dot column 0 is the blank one before the first character.
    const int dotColumn = position * cellColumns + 1 + column;
    // With dotSize 1, position 2 and column 3, the dot column is 16, so x = 1 + 16 * 2 = 33.
    return {1 + dotColumn * (dotSize + 1), 1 + row * (dotSize + 1)};
}

QSize TLCD::sizeHint() const
{
    return sizeFor(columns, dotSize);
}

QSize TLCD::minimumSizeHint() const
{
    return sizeHint();
}

void TLCD::setLine1Txt(const QString& value)
{
    if (value == text)
        return;
    text = value;
    // A screen reader reads the line as it is shown.
    setAccessibleName(text.trimmed());
    renderCache();
    update();
}

void TLCD::setCols(int value)
{
    if (value < minCols || value > maxCols || value == columns)
        return;
    columns = value;
    geometryChanged();
}

void TLCD::setTamDOT(int value)
{
    if (value < minTamDOT || value > maxTamDOT || value == dotSize)
        return;
    dotSize = value;
    geometryChanged();
}

void TLCD::setBackGround(const QColor& value)
{
    if (value == background)
        return;
    background = value;
    renderCache();
    update();
}

void TLCD::setPixelOn(const QColor& value)
{
    if (value == onColour)
        return;
    onColour = value;
    renderCache();
    update();
}

void TLCD::setPixelOff(const QColor& value)
{
    if (value == offColour)
        return;
    offColour = value;
    renderCache();
    update();
}

void TLCD::geometryChanged()
{
    setFixedSize(sizeFor(columns, dotSize));
    renderCache();
    updateGeometry();
    update();
}

void TLCD::renderCache()
{
    const QSize size = sizeFor(columns, dotSize);
    // A new image is made only when the size changed. The fill leaves the gaps, the leading column
    // and each cell's sixth column in the background colour.
    if (cache.size() != size)
        cache = QImage(size, QImage::Format_RGB32);
    cache.fill(background);
    ++renders;

    const QRgb on = onColour.rgb();
    const QRgb off = offColour.rgb();
    const int pitch = dotSize + 1;
    // Text beyond the columns is not shown, and positions past its end draw a space.
    const qsizetype shown = std::min<qsizetype>(text.size(), columns);

    for (int position = 0; position < columns; ++position) {
        const char16_t code = position < shown ? text.at(position).unicode() : u' ';
        // Characters above 0xFF fall back to glyph 0.
        const TLcdFont::Glyph glyph = TLcdFont::glyph(code <= 0xFF ? static_cast<int>(code) : 0);
        const QPoint origin = dotOrigin(position, 0, 0);
        for (int row = 0; row < cellRows; ++row) {
            const int top = origin.y() + row * pitch;
            for (int y = top; y < top + dotSize; ++y) {
                auto* line = reinterpret_cast<QRgb*>(cache.scanLine(y));
                for (int column = 0; column < glyphColumns; ++column) {
                    // Bit `row` of glyph column `column` picks the on or off colour.
                    const QRgb colour = (glyph[static_cast<std::size_t>(column)] >> row) & 1 ? on : off;
                    QRgb* dot = line + origin.x() + column * pitch;
                    for (int x = 0; x < dotSize; ++x)
                        dot[x] = colour;
                }
            }
        }
    }
}

void TLCD::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), cache, event->rect());
}
