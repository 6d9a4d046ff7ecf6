/*
 * Drives the generator registry page through edit and cancel by clicking its buttons by object
 * name and reading gridEditable and the hideRequested spy. Button9 unlocks the grid and disables
 * itself, and Button8 hides the page and relocks the grid.
 */
#include "panel/widgets/GeneratorRegistryPage.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

TEST(GeneratorRegistryPage, EditThenCancelHidesAndLocksTheGridAgain)
{
    TGeneratorRegistryPage page;
    auto* editar = page.findChild<QPushButton*>(QStringLiteral("Button9"));
    auto* cancela = page.findChild<QPushButton*>(QStringLiteral("Button8"));
    ASSERT_TRUE(editar && cancela && page.findChild<QTableWidget*>(QStringLiteral("DBGrid1")));
    QSignalSpy hide(&page, &TGeneratorRegistryPage::hideRequested);
    EXPECT_FALSE(page.gridEditable());

    editar->click();
    EXPECT_TRUE(page.gridEditable());
    EXPECT_FALSE(editar->isEnabled());

    // Button7 must neither request hiding nor end editing. Only Button8 does both.
    page.findChild<QPushButton*>(QStringLiteral("Button7"))->click();
    EXPECT_EQ(hide.size(), 0);
    EXPECT_TRUE(page.gridEditable());

    cancela->click();
    EXPECT_EQ(hide.size(), 1);
    EXPECT_FALSE(page.gridEditable());
    EXPECT_FALSE(editar->isEnabled());
}

} // namespace
