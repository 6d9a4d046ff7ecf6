#pragma once
// Draws the traffic monitor's cells as plain single lines, with the laid-out
// texts kept for reuse. The style's own item drawing lays out every cell's
// text afresh on each repaint, and a monitor that follows a fast poll
// repaints all its visible rows several times a second; most of its texts
// (the requests, their registers, many replies) repeat from row to row.
#include <QCache>
#include <QStaticText>
#include <QStyledItemDelegate>

class TTrafficRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Texts kept laid out: a few screens of distinct cells.
    static constexpr int cachedTexts = 2000;

    explicit TTrafficRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    mutable QCache<QString, QStaticText> m_texts;
};
