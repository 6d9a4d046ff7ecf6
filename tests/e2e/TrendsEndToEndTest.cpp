// The live trends of the window polling the simulated controller over
// loopback TCP and over a pseudo-terminal: the samples hold the controller's
// values at the times of the link's events, a state change is marked, and the
// CSV and PNG exports write them.
#include "FindNamed.h"
#include "SimulatorWindow.h"
#include "diag/TrendFeed.h"
#include "diag/widgets/TrendView.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

std::size_t seriesIndex(const char* key)
{
    for (std::size_t i = 0; i < TTrendSeries::count; ++i)
        if (QLatin1String(TTrendSeries::at(i).key) == QLatin1String(key))
            return i;
    return TTrendSeries::count;
}

} // namespace

using namespace LinkHarness;

class TrendsEndToEnd : public SimulatorWindowOnLink {
protected:
    const std::size_t speed = seriesIndex("engineSpeed");
    const std::size_t battery = seriesIndex("battery");

    // Polled fast, so that many samples come within a short test.
    void startFast()
    {
        // The model stands still: the values set below stay until the test changes them.
        simClock().stop();
        makeWindow(40, 1000, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return onLine(); }, waitMs));
    }
    // Waits until the newest sample holds the given engine speed and battery words.
    bool newestIs(const TTrendFeed& feed, std::uint16_t rpm, std::uint16_t batteryTenths) const
    {
        return QTest::qWaitFor([&] {
            const auto& samples = feed.buffer().samples();
            return !samples.empty() && samples.back().has(speed) && samples.back().words[speed] == rpm
                && samples.back().words[battery] == batteryTenths;
        }, waitMs);
    }
};

// Answers the named file dialog with `path`, typed into its name box as a user would.
class FileDialogAnswer {
public:
    FileDialogAnswer(const char* dialogName, QString path) : m_name(QString::fromLatin1(dialogName)), m_path(std::move(path))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->objectName() == m_name) {
                dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(m_path);
                static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as the Save button
            }
        });
        m_timer.start(50);
    }

private:
    QString m_name;
    QString m_path;
    QTimer m_timer;
};

TEST_P(TrendsEndToEnd, SamplesTheControllersValuesAndExportsThem)
{
    const qint64 begin = QDateTime::currentMSecsSinceEpoch();
    startFast();
    auto* feed = form->findChild<TTrendFeed*>(QStringLiteral("TrendFeed"));
    ASSERT_NE(feed, nullptr);

    controller.setReg(32117, 1803);
    controller.setReg(32120, 137);
    ASSERT_TRUE(newestIs(*feed, 1803, 137));
    const std::uint16_t firstState = controller.reg(32147);
    EXPECT_EQ(feed->buffer().samples().back().stateCode, firstState);

    controller.raiseAlarm(3); // high temperature: the engine stops, the state changes
    controller.setReg(32117, 1795);
    controller.setReg(32120, 131);
    ASSERT_TRUE(newestIs(*feed, 1795, 131));
    EXPECT_DOUBLE_EQ(feed->buffer().samples().back().value(battery), 13.1);

    // Times are those of the link's events, in order; one mark per state.
    const qint64 end = QDateTime::currentMSecsSinceEpoch();
    qint64 previous = begin;
    for (const TTrendSample& s : feed->buffer().samples()) {
        EXPECT_GE(s.timeMs, previous);
        EXPECT_LE(s.timeMs, end);
        previous = s.timeMs;
    }
    ASSERT_EQ(feed->buffer().marks().size(), 2u);
    EXPECT_EQ(feed->buffer().marks()[0].stateCode, firstState);
    EXPECT_EQ(feed->buffer().marks()[1].text, "Alta Temperatura");

    // Ferramentas / Tendências opens the view; its CSV holds the samples.
    QAction* trends = findNamed<QAction>(*form, "Tendencias1");
    ASSERT_TRUE(trends->isEnabled());
    trends->trigger();
    auto* view = findNamed<TTrendView>(*form, "TrendView");
    ASSERT_TRUE(view->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownMarks().contains(QStringLiteral("Alta Temperatura")); }, waitMs));

    const QString path = dir.filePath(QStringLiteral("tendencias.csv"));
    {
        FileDialogAnswer answer("TrendCsvDialog", path);
        findNamed<QPushButton>(*view, "ExportarCsv")->click();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Nothing has run since the export: the file is the buffer as it stands.
    EXPECT_EQ(text.toStdString(), feed->buffer().csv().toStdString());
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(feed->buffer().samples().size()) + 1);
    const QStringList header = lines.front().split(u',');
    const qsizetype rpmColumn = header.indexOf(QStringLiteral("Rotação do motor (rpm)"));
    const qsizetype batteryColumn = header.indexOf(QStringLiteral("Bateria (V)"));
    ASSERT_GE(rpmColumn, 0);
    ASSERT_GE(batteryColumn, 0);
    // Both sets of values the controller held, the second with its alarm.
    bool sawFirst = false, sawSecond = false;
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = line.split(u',');
        ASSERT_EQ(fields.size(), header.size()) << line.toStdString();
        sawFirst = sawFirst || (fields[rpmColumn] == "1803" && fields[batteryColumn] == "13.7");
        sawSecond = sawSecond
            || (fields[rpmColumn] == "1795" && fields[batteryColumn] == "13.1" && fields.back() == "Alta Temperatura");
    }
    EXPECT_TRUE(sawFirst);
    EXPECT_TRUE(sawSecond);

    const QString picture = dir.filePath(QStringLiteral("tendencias.png"));
    {
        FileDialogAnswer answer("TrendPngDialog", picture);
        findNamed<QPushButton>(*view, "ExportarPng")->click();
    }
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 400);
    // Its title names the controller as the window reaches it.
    const QString reached = linkMode() == TLinkMode::Tcp ? QStringLiteral("gateway 127.0.0.1:") : QStringLiteral("porta /");
    EXPECT_TRUE(view->title().startsWith(QStringLiteral("Tendências – R47 PMO, ") + reached)) << view->title().toStdString();
    EXPECT_TRUE(view->title().contains(QStringLiteral(", endereço 1 – "))) << view->title().toStdString();
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Links, TrendsEndToEnd, ::testing::Values(TSimLink::tcp, TSimLink::rtu), simLinkName);
