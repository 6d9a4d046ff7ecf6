// The window around its panel: fixed at its natural size where the screen has
// room, and within the screen where it has not (the traffic monitor docked on
// a 1366 x 768 screen, a replay's bar), the panel scrolling at its design size.
#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "app/WindowFit.h"
#include "app/WindowTools.h"
#include "diag/widgets/TrafficMonitor.h"
#include "panel/PanelLayout.h"

#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(WindowFit, FixedWhereItFitsWithinTheScreenWhereNot)
{
    struct Case {
        const char* name;
        QSize natural;
        QSize room;
        QSize size;
        bool fixed;
    };
    const Case cases[] = {
        {"the panel alone", {950, 740}, {1366, 768}, {950, 740}, true},
        {"exactly the room", {1366, 768}, {1366, 768}, {1366, 768}, true},
        // Cut in height: a vertical scroll bar beside the panel, which still fits across.
        {"the monitor docked under the panel", {950, 984}, {1366, 768}, {966, 768}, false},
        {"a replay's bar above the panel", {950, 775}, {1366, 768}, {966, 768}, false},
        // Cut across: a horizontal scroll bar under the panel, which still fits down.
        {"the monitor docked beside the panel", {1650, 740}, {1366, 768}, {1366, 756}, false},
        {"cut both ways", {1650, 984}, {800, 600}, {800, 600}, false},
        // Its scroll bar would push the width past the room: both bars.
        {"a scroll bar too many across", {1360, 984}, {1366, 768}, {1366, 768}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TWindowFit::TFit f = TWindowFit::fit(c.natural, c.room, 16);
        EXPECT_EQ(f.size, c.size);
        EXPECT_EQ(f.fixed, c.fixed);
    }
}

namespace {
struct DockedWindow : ::testing::Test {
    QTemporaryDir dir;
    QStringList reports;
    std::unique_ptr<TForm1> form;

    void SetUp() override { ErrorReport::setSink([this](const QString& m) { reports.append(m); }); }
    void TearDown() override
    {
        form.reset();
        ErrorReport::setSink({});
    }
    void start(const QString& replayPath = {})
    {
        TLinkOptions options;
        options.mode = TLinkMode::Tcp;
        options.settingsPath = dir.filePath(QStringLiteral("R47Series.ini"));
        options.replayPath = replayPath;
        form = std::make_unique<TForm1>(options);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // The whole window, its frame included, lies on the screen's free area,
    // with the panel at its design size inside it.
    void expectOnScreen(const char* picture)
    {
        const QRect available = form->screen()->availableGeometry();
        EXPECT_TRUE(available.contains(form->frameGeometry()))
            << form->frameGeometry().width() << "x" << form->frameGeometry().height() << " on " << available.width()
            << "x" << available.height();
        const auto* scroll = form->findChild<QScrollArea*>(QStringLiteral("contentScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->widget()->size(), QSize(TPanelLayout::width, TPanelLayout::height));
        // What the viewport leaves out of the panel, the scroll bars reach.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(),
                  std::max(0, TPanelLayout::height - scroll->viewport()->height()));
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(),
                  std::max(0, TPanelLayout::width - scroll->viewport()->width()));
        // A picture for a person to look at, where one is asked for.
        const QString keep = qEnvironmentVariable("R47_SCREENSHOT_DIR");
        if (!keep.isEmpty())
            form->grab().save(QDir(keep).filePath(QString::fromLatin1(picture)));
    }
};
} // namespace

TEST_F(DockedWindow, TheMonitorDockedUnderThePanelFitsTheScreen)
{
    start();
    TTrafficMonitor* monitor = form->tools()->trafficMonitor();
    monitor->setFloating(false);
    monitor->show();
    // The window is fitted after the dock settles.
    QTest::qWait(100);
    EXPECT_FALSE(monitor->isFloating());
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_GE(monitor->height(), 80);
    EXPECT_EQ(form->dockWidgetArea(monitor), Qt::BottomDockWidgetArea);
    expectOnScreen("docked-monitor.png");

    // Closed again, the window goes back to its panel's size where that fits.
    monitor->close();
    QTest::qWait(100);
    const TWindowFit::TFit alone = TWindowFit::fit(form->sizeHint(), form->screen()->availableGeometry().size(), 0);
    if (alone.fixed) {
        EXPECT_EQ(form->size(), form->sizeHint());
        EXPECT_EQ(form->minimumSize(), form->maximumSize());
    }
    expectOnScreen("panel-alone.png");
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

TEST_F(DockedWindow, TheReplayWindowFitsTheScreen)
{
    // A recording that cannot be read still opens the replay window, with its bar.
    start(dir.filePath(QStringLiteral("nenhuma.r47s")));
    QTest::qWait(100);
    expectOnScreen("replay.png");
}
