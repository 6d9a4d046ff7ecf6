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

TEST(ParamScrollBox, WheelRule)
{
    const struct {
        bool down;
        int position, increment, range, expected;
    } cases[] = {
        {false, 1, 2, 500, 0},  {false, 2, 2, 500, 0},  {false, 77, 2, 500, 75}, {false, 0, 2, 500, 0},
        {true, 0, 2, 500, 2},   {true, 498, 2, 500, 500}, {true, 499, 2, 500, 498}, {true, 77, 2, 500, 79},
    };
    for (const auto& c : cases) {
        const int got = c.down ? TParamScrollBox::wheelDownPosition(c.position, c.increment, c.range)
                               : TParamScrollBox::wheelUpPosition(c.position, c.increment);
        EXPECT_EQ(got, c.expected) << (c.down ? "down from " : "up from ") << c.position;
    }
}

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

TEST_F(ParamScrollBoxTest, WheelMovesByTheIncrementAndFocusesTheField)
{
    wheel(box.viewport(), -120);
    EXPECT_EQ(box.verticalScrollBar()->value(), 79);
    EXPECT_EQ(QApplication::focusWidget(), edit2);
    wheel(box.viewport(), 120);
    wheel(box.viewport(), 120);
    EXPECT_EQ(box.verticalScrollBar()->value(), 75);
    box.verticalScrollBar()->setValue(1);
    wheel(box.viewport(), 120);
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);
    const int max = box.verticalScrollBar()->maximum();
    box.verticalScrollBar()->setValue(max - 1);
    wheel(box.viewport(), -120);
    EXPECT_EQ(box.verticalScrollBar()->value(), max);
}

TEST_F(ParamScrollBoxTest, CapturedWheelScrollsInsteadOfChangingASpinBox)
{
    box.captureWheel(box.widget());
    spin->setValue(5);
    wheel(spin, -120);
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(box.verticalScrollBar()->value(), 79);
}

} // namespace
