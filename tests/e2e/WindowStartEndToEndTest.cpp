// The window's first seconds on a link, over loopback TCP and a pseudo-terminal:
// the title while the communication password is asked, the panel of the
// controller's model, and the first live values without waiting for a tick.
#include "SimulatorWindow.h"

#include "link/ControllerRegisters.h"
#include "panel/PanelLayout.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
using LinkHarness::waitMs;
class WindowStartEndToEnd : public SimulatorWindowOnLink {};
} // namespace

INSTANTIATE_TEST_SUITE_P(Links, WindowStartEndToEnd, ::testing::Values(TSimLink::tcp, TSimLink::rtu),
                         simLinkName);

TEST_P(WindowStartEndToEnd, PasswordTitleModelPanelAndFirstLiveValues)
{
    controller.setModelCode(4);
    controller.setCommunicationPassword("segredo");
    QString titleWhileAsked;
    bool asked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (asked || !box || box->objectName() != QLatin1String("AboutBox1"))
            return;
        asked = true;
        // Status replies keep coming while the prompt is open; the title must still say so.
        QTimer::singleShot(1500, box, [&, box] {
            form->Timer6Timer();
            titleWhileAsked = form->windowTitle();
            QTest::keyClicks(box->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("segredo"));
            box->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
        });
    });
    watch.start(20);
    // A poll interval far beyond the test's wait: the first live read must not wait for a tick.
    makeWindow(60000, 1000, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().liveBlock; }, waitMs))
        << form->windowTitle().toStdString() << reports.join(u'\n').toStdString();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(titleWhileAsked.endsWith(QStringLiteral("(Conectando...)"))) << titleWhileAsked.toStdString();
    form->Timer6Timer();
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("(On line)"))) << form->windowTitle().toStdString();
    // Model code 4: the R47 Solvane panel, on either link.
    EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("Image13"))->isVisible());
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("Panel2"))->geometry(),
              TPanelLayout::geometry(TPanelVariant::Solvane).displayFrame);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}
