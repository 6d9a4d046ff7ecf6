/*
 * Builds a page with a read-only grid and Editar, OK and Cancela buttons. Editar makes the grid
 * editable and disables itself; Cancela asks the window to hide the page and makes the grid
 * read-only again.
 */
#include "panel/widgets/GeneratorRegistryPage.h"

#include <QPushButton>
#include <QTableWidget>

TGeneratorRegistryPage::TGeneratorRegistryPage(QWidget* parent)
    : QWidget(parent)
{
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setGeometry(0, 0, 937, 633);
    QFont gridFont = m_grid->font();
    gridFont.setPixelSize(19);
    m_grid->setFont(gridFont);
    // The grid starts read-only; gridEditable() reports false until Editar is pressed.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_edit = new QPushButton(QStringLiteral("Editar"), this);
    m_edit->setObjectName(QStringLiteral("Button9"));
    m_edit->setGeometry(8, 650, 121, 29);
    connect(m_edit, &QPushButton::clicked, this, &TGeneratorRegistryPage::Button9Click);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button7"));
    ok->setGeometry(680, 650, 121, 29);

    auto* cancel = new QPushButton(QStringLiteral("Cancela"), this);
    cancel->setObjectName(QStringLiteral("Button8"));
    cancel->setGeometry(816, 650, 121, 29);
    connect(cancel, &QPushButton::clicked, this, &TGeneratorRegistryPage::Button8Click);
}

bool TGeneratorRegistryPage::gridEditable() const
{
    // Editability is read straight from the grid's edit triggers, so there is no separate flag to
    // keep in step.
    return m_grid->editTriggers() != QAbstractItemView::NoEditTriggers;
}

void TGeneratorRegistryPage::Button9Click()
{
    // Editing starts by double-click, the edit key or simply typing into a cell.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_edit->setEnabled(false);
}

// Editar is not enabled again here: once used it stays disabled.
void TGeneratorRegistryPage::Button8Click()
{
    emit hideRequested();
    // The signal goes out first, then the grid turns read-only again.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}
