/*
 * Keeps the standard item styling and only replaces the background of rows the model marks as a
 * problem.
 */
#include "fleet/widgets/ProblemRowDelegate.h"

#include "fleet/RegistryModel.h"

void TProblemRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(TRegistryModel::problemRole).toBool())
        option->backgroundBrush = problemColour;
}
