/*
 * Lays out radio buttons in a titled grid, each with its item position as group id, so the checked
 * id is the item index.
 */
#include "modbus/dialog/RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& objectName, const QString& title, const QStringList& items, int columns,
    QWidget* parent)
    : QGroupBox(title, parent), buttons_(new QButtonGroup(this))
{
    setObjectName(objectName);
    auto* grid = new QGridLayout(this);
    // Rows round up: 5 items in 2 columns give 3 rows, and item 3 lands at row 0, column 1.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        buttons_->addButton(button, i);
        // Filled down the columns, one column after the other.
        grid->addWidget(button, i % rows, i / rows);
    }
    // Only the button turning on emits, so one switch emits once.
    connect(buttons_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            emit itemIndexChanged(id);
    });
}

int TRadioGroup::itemIndex() const
{
    return buttons_->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    // An index with no button is ignored.
    if (QAbstractButton* button = buttons_->button(index))
        button->setChecked(true);
}

int TRadioGroup::count() const
{
    return static_cast<int>(buttons_->buttons().size());
}
