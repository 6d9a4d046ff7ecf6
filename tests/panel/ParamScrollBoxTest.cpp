/*
 * Tests the scroll area that scrolls its content by whole wheel notches and moves focus to a
 * chosen field. It also checks that a wheel event over a captured child, such as a spin box,
 * scrolls the area instead of changing the child. The fixture places the box and a separate line
 * edit in a window, with tall content so there is room to scroll.
 */
#include "panel/widgets/ParamScrollBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Builds a vertical wheel event with the given angle delta at the target's centre and delivers it
// at once. 120 is one notch, and a negative value scrolls down.
void wheel(QWidget* target, int dy)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

class ParamScrollBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The content is 1000 pixels high, so the box can scroll. The scroll position starts at 77
        // so that one notch can move it either way.
        window.resize(300, 200);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&box);
        edit2 = new QLineEdit(&window);
        layout->addWidget(edit2);
        auto* content = new QWidget;
        content->setMinimumHeight(1000);
        spin = new QSpinBox(content);
        spin->move(10, 100);
        box.setWidget(content);
        box.setFocusTarget(edit2);
        window.show();
        window.activateWindow();
        QCoreApplication::processEvents();
        box.verticalScrollBar()->setValue(77);
    }
    QWidget window;
    TParamScrollBox box;
    QLineEdit* edit2 = nullptr;
    QSpinBox* spin = nullptr;
};

TEST_F(ParamScrollBoxTest, ANotchMovesTheDesktopsLinesAndFocusesTheField)
{
    QScrollBar* bar = box.verticalScrollBar();
    EXPECT_EQ(bar->singleStep(), box.fontMetrics().lineSpacing());
    // A notch is the desktop's wheel lines times one line spacing.
    const int notch = QApplication::wheelScrollLines() * bar->singleStep();
    EXPECT_EQ(box.notchPixels(), notch);
    wheel(box.viewport(), -120);
    EXPECT_EQ(bar->value(), 77 + notch);
    EXPECT_EQ(QApplication::focusWidget(), edit2);
    // Two notches up from 77 + notch leave 77 - notch.
    wheel(box.viewport(), 120);
    wheel(box.viewport(), 120);
    EXPECT_EQ(bar->value(), 77 - notch);
    // Near either end, a notch stops at 0 or at the maximum instead of overshooting.
    bar->setValue(1);
    wheel(box.viewport(), 120);
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(bar->maximum() - 1);
    wheel(box.viewport(), -120);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ParamScrollBoxTest, CapturedWheelScrollsInsteadOfChangingASpinBox)
{
    // Capturing the content makes wheel events over its children, here the spin box, scroll the
    // box instead of reaching the child.
    box.captureWheel(box.widget());
    spin->setValue(5);
    wheel(spin, -120);
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(box.verticalScrollBar()->value(), 77 + box.notchPixels());
}

} // namespace
