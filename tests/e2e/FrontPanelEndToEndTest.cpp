// The front panel inside the window, live against the simulated controller.
#include "SimulatorWindow.h"
#include "link/ControllerRegisters.h"
#include "panel/LedDecode.h"
#include "panel/PanelLayout.h"

#include <QAction>
#include <QToolButton>

namespace {
using FrontPanelEndToEnd = SimulatorWindow;

bool keyWritten(const TSimController& c, std::uint8_t code)
{
    const auto& w = c.writes();
    return !w.empty() && w.back().function == 6 && w.back().first == ControllerRegisters::keyCode &&
           w.back().values == std::vector<std::uint16_t>{code};
}
} // namespace

TEST_F(FrontPanelEndToEnd, EveryKeyWritesItsCodeToTheController)
{
    startOnLine();
    for (const TKeySpec& key : TPanelLayout::keys()) {
        SCOPED_TRACE(key.name);
        auto* button = form->findChild<QToolButton*>(QString::fromLatin1(key.name));
        ASSERT_NE(button, nullptr);
        controller.clearWrites();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyWritten(controller, key.code); }, waitMs));
    }
}

TEST_F(FrontPanelEndToEnd, ArrowKeysPageTheDisplayAndWrap)
{
    startOnLine();
    ASSERT_EQ(form->linkState().displayPage, 1);
    form->Image9Click();
    EXPECT_EQ(form->linkState().displayPage, 22);
    form->Image5Click();
    form->Image5Click();
    EXPECT_EQ(form->linkState().displayPage, 2);
    EXPECT_EQ(lcd("LCD1")->line1Txt(), "V Rede R-S  S-T  T-R");
}

// The window rendered offscreen in each variant: the display frame and the
// lamps sit where the layout table puts them, showing the controller's LED word.
TEST_F(FrontPanelEndToEnd, ScreenshotOfEachVariantMatchesTheLayout)
{
    startOnLine();
    const QWidget* r47 = form->findChild<QWidget*>(QStringLiteral("r47"));
    ASSERT_NE(r47, nullptr);
    for (const char* action : {"R47Solvane1", "Painel1"}) {
        SCOPED_TRACE(action);
        form->findChild<QAction*>(QString::fromLatin1(action))->trigger();
        const TPanelVariant variant = std::string_view(action) == "Painel1" ? TPanelVariant::Pmo : TPanelVariant::Solvane;
        const TPanelGeometry& g = TPanelLayout::geometry(variant);
        // Let a live reply or two arrive; the shot and the LED word below are then read
        // without returning to the event loop, so they belong together.
        QTest::qWait(1200);
        const QImage shot = form->grab().toImage();
        const auto at = [&](QPoint p) { return shot.pixelColor(r47->mapTo(form.get(), p)); };

        EXPECT_EQ(at(g.displayFrame.topLeft() + QPoint(1, 1)), QColor(Qt::black));
        EXPECT_EQ(at(g.displayFrame.bottomRight() - QPoint(1, 1)), QColor(Qt::black));
        EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("Panel2"))->geometry(), g.displayFrame);

        const TLedStates leds = TLedDecode::decode(form->linkState().reg(ControllerRegisters::ledWord), 0).leds;
        for (int i = 0; i < ledCount; ++i) {
            const TLedSpec& s = TPanelLayout::leds()[i];
            if (leds.lamps[i].flashing)
                continue; // its colour depends on the moment of the shot
            const QColor expected = leds.lamps[i].lit ? QColor(s.onR, s.onG, s.onB) : QColor(s.offR, s.offG, s.offB);
            EXPECT_EQ(at(g.leds[i] + QPoint(7, 8)), expected) << s.name;
        }
    }
}
