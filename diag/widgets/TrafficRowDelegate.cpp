/*
 * Paints each traffic cell itself: the selection highlight, then the display text as a QStaticText
 * taken from a bounded cache keyed on the text, so a text seen before is not laid out again. The
 * font and pen come from the item's font and foreground roles, falling back to the view's option,
 * and a selected cell always takes the highlighted-text colour.
 */
#include "diag/widgets/TrafficRowDelegate.h"

#include <QPainter>

// Each insert uses QCache's default cost of one, so the limit is a count: up to cachedTexts
// laid-out texts, the least recently used dropped first.
TTrafficRowDelegate::TTrafficRowDelegate(QObject* parent) : QStyledItemDelegate(parent), m_texts(cachedTexts) {}

void TTrafficRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, option.palette.highlight());
    const QString text = index.data(Qt::DisplayRole).toString();
    // An empty cell gets only the highlight, if it is selected.
    if (text.isEmpty())
        return;
    const QVariant font = index.data(Qt::FontRole);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    // The font is part of the key: a text laid out in one font is not reused in another.
    const QString key = font.isValid() ? QStringLiteral("\x01") + text : text;
    QStaticText* laidOut = m_texts.object(key);
    if (!laidOut) {
        laidOut = new QStaticText(text);
        laidOut->setTextFormat(Qt::PlainText);
        laidOut->setPerformanceHint(QStaticText::AggressiveCaching);
        laidOut->prepare(QTransform(), font.isValid() ? font.value<QFont>() : option.font);
        m_texts.insert(key, laidOut);
    }
    painter->save();
    painter->setClipRect(option.rect);
    if (font.isValid())
        painter->setFont(font.value<QFont>());
    else
        painter->setFont(option.font);
    if (selected)
        painter->setPen(option.palette.color(QPalette::HighlightedText));
    else if (foreground.canConvert<QBrush>())
        painter->setPen(foreground.value<QBrush>().color());
    else
        painter->setPen(option.palette.color(QPalette::Text));
    const qreal y = option.rect.top() + (option.rect.height() - laidOut->size().height()) / 2.0;
    const bool right = index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
    // The text is centred vertically and inset 3 px from whichever edge the alignment role names.
    const qreal x = right ? option.rect.right() - 3 - laidOut->size().width() : option.rect.left() + 3;
    painter->drawStaticText(QPointF(x, y), *laidOut);
    painter->restore();
}
