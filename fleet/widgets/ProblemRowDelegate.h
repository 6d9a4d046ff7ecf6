#pragma once
// Paints the registry grid's rows that have a problem (TRegistryModel's
// problemRole) in a light red, so a bad row stands out before "OK" refuses it.
#include <QColor>
#include <QStyledItemDelegate>

class TProblemRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QColor problemColour = QColor(255, 190, 190);

    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
