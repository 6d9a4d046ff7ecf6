// A session recorded through the window against the simulated controller,
// with faults on the link, a communication password and a mains failure on
// the way, then replayed into a fresh window with nothing attached: the
// replay must leave the display lines, the LEDs, the title and the register
// image where the technician's window left them, show no dialog and send
// nothing. A recording cut short replays up to the cut and says where.
#include "SimulatorWindow.h"

#include "app/SessionRecording.h"
#include "app/SessionReplay.h"
#include "app/WindowTools.h"
#include "diag/SessionRecorder.h"
#include "diag/widgets/ReplayBar.h"
#include "panel/widgets/LCD.h"
#include "panel/widgets/LedIndicator.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

#include <random>

using namespace LinkHarness;

namespace {
enum class TEnd { onLine, silent };
struct TParam {
    TLinkMode mode;
    TEnd end;
};

TSimLink simLinkOf(const TParam& param)
{
    return param.mode == TLinkMode::Tcp ? TSimLink::tcp : TSimLink::rtu;
}

// What a technician sees: the two display lines, every lamp, the title, the old-values look.
struct TWindowLook {
    std::string line1, line2, title, leds;
    QString status;
    bool valuesOld = false;
    std::array<std::uint16_t, TLinkState::imageSize> image{};

    static TWindowLook of(TForm1& form)
    {
        form.Timer6Timer(); // the title as the state stands now, not as of the last tick
        TWindowLook l;
        l.line1 = form.findChild<TLCD*>(QStringLiteral("LCD1"))->line1Txt().toStdString();
        l.line2 = form.findChild<TLCD*>(QStringLiteral("LCD2"))->line1Txt().toStdString();
        l.title = form.windowTitle().toStdString();
        QStringList leds;
        for (const TLedIndicator* led : form.findChildren<TLedIndicator*>())
            leds << QStringLiteral("%1=%2%3").arg(led->objectName()).arg(led->checked()).arg(led->flashing() ? "f" : "");
        l.leds = leds.join(u' ').toStdString();
        l.valuesOld = form.valuesOld();
        l.status = form.statusBar()->currentMessage();
        l.image = form.linkState().image;
        return l;
    }
};

// The replay window's title for what the technician's said: never a live phase.
std::string asReplayed(const std::string& liveTitle)
{
    const QString live = QString::fromStdString(liveTitle);
    const QString phase = live.mid(TForm1::captionBase.size() + 1).chopped(1);
    return (TForm1::captionBase + QStringLiteral("(Reprodução: estava %1)").arg(phase)).toStdString();
}

class SessionReplay : public SimulatorWindowWith<TParam> {
protected:
    int simRequests = 0;

    void SetUp() override
    {
        SimulatorWindow::SetUp();
        if (HasFatalFailure())
            return;
        onRequest([this] { ++simRequests; });
    }
    // Polled fast, with a short time-out, not connected at start.
    TLinkOptions options() const
    {
        TLinkOptions o = SimulatorWindow::options(false);
        o.pollIntervalMs = 60;
        o.tcpReplyTimeoutMs = 200;
        return o;
    }
    QString sessionPath() const { return dir.filePath(QStringLiteral("sessao.r47s")); }

    // Records a session the way a technician would, and returns the window's look at its end.
    TWindowLook record()
    {
        form = std::make_unique<TForm1>(options());
        form->modbusConnection()->SetReceiveTimeout(200);
        form->show();

        // "Ferramentas / Gravar sessão...", the file named in its dialog.
        QAction* action = form->tools()->recordAction();
        EXPECT_TRUE(action->isEnabled());
        QTimer::singleShot(100, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return;
            EXPECT_EQ(dialog->objectName(), QStringLiteral("RecordSessionDialog"));
            dialog->setDirectory(dir.path());
            // Typed over the proposed name, as a user would.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("sessao"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        action->trigger();
        EXPECT_EQ(action->text(), QStringLiteral("Parar gravação"));
        auto* indicator = form->findChild<QLabel*>(QStringLiteral("RecordingIndicator"));
        EXPECT_TRUE(indicator && indicator->isVisible() && indicator->text().contains(QStringLiteral("sessao.r47s")))
            << (indicator ? indicator->toolTip().toStdString() : "none");

        // The controller asks for a communication password; the technician types it.
        controller.setCommunicationPassword("segredo");
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || box->objectName() != "AboutBox1")
                return;
            QTest::keyClicks(box->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("segredo"));
            box->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
        });
        answer.start(50);
        form->Conectar1Click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->linkState().liveBlock && form->linkState().passwordAccepted; },
                                    waitMs));

        // About one request in four answered wrongly; half-way, the mains fail.
        std::mt19937 random(12);
        int requests = 0;
        auto faults = [&] {
            ++requests;
            if (requests == 60)
                controller.setMainsFailed(true);
            TSimFaults f;
            f.remaining = 1;
            switch (std::uniform_int_distribution<int>(0, 15)(random)) {
            case 0: f.noReply = true; break;
            case 1: f.badCrc = true; break;
            case 2: f.wrongAddress = true; break;
            case 3: f.delayMs = 300; break;
            default: f.remaining = 0; break;
            }
            controller.faults() = f;
        };
        const QMetaObject::Connection c = onRequest(faults);
        EXPECT_TRUE(QTest::qWaitFor([&] { return requests >= 150; }, 60000));
        QObject::disconnect(c);

        // The end: a controller that stopped answering, or one that is frozen
        // and answering well, so no reply still on its way changes what is shown.
        if (GetParam().end == TEnd::silent) {
            controller.faults() = TSimFaults{.noReply = true, .remaining = -1};
            EXPECT_TRUE(QTest::qWaitFor([&] { return form->valuesOld(); }, waitMs));
        } else {
            (tcp ? tcp->clock() : pty->clock()).stop();
            controller.faults() = TSimFaults{.remaining = 0};
            const int at = requests;
            EXPECT_TRUE(QTest::qWaitFor([&] { return simRequests >= at + 8 && !form->valuesOld(); }, waitMs));
        }
        QTest::qWait(500);
        action->trigger();
        EXPECT_EQ(action->text(), QStringLiteral("Gravar sessão..."));
        EXPECT_FALSE(indicator->isVisible());
        const TWindowLook look = TWindowLook::of(*form);
        form.reset();
        return look;
    }

    // Replays 'path' at 100 times the recorded pace until its end.
    TSessionReplay* replay(const QString& path)
    {
        TLinkOptions o = options();
        o.replayPath = path;
        o.replaySpeed = 100;
        form = std::make_unique<TForm1>(o);
        form->show();
        TSessionReplay* r = form->sessionReplay();
        EXPECT_NE(r, nullptr);
        if (!r)
            return nullptr;
        QWidget* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            dialog = dialog ? dialog : QApplication::activeModalWidget();
            return r->finished();
        }, 60000));
        EXPECT_EQ(dialog, nullptr) << "a dialog opened during the replay: " << dialog->objectName().toStdString();
        return r;
    }
};

std::string paramName(const ::testing::TestParamInfo<TParam>& info)
{
    return std::string(info.param.mode == TLinkMode::Tcp ? "Tcp" : "Serial") +
           (info.param.end == TEnd::silent ? "EndingSilent" : "EndingOnLine");
}
} // namespace

TEST_P(SessionReplay, ReplayEndsWhereTheTechniciansWindowEnded)
{
    const TWindowLook live = record();
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    EXPECT_TRUE(QString::fromStdString(live.title).endsWith(GetParam().end == TEnd::silent ? "(Sem resposta)" : "(On line)"))
        << live.title;

    std::printf("[ live look ] %s | %s | %s\n", live.line1.c_str(), live.line2.c_str(), live.leds.c_str());
    const int requestsBefore = simRequests;
    TSessionReplay* r = replay(sessionPath());
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->contents().ended) << r->contents().stopReason.toStdString();
    const TWindowLook replayed = TWindowLook::of(*form);
    EXPECT_EQ(replayed.line1, live.line1);
    EXPECT_EQ(replayed.line2, live.line2);
    EXPECT_EQ(replayed.leds, live.leds);
    EXPECT_EQ(replayed.title, asReplayed(live.title));
    EXPECT_FALSE(QString::fromStdString(replayed.title).endsWith(QStringLiteral("(On line)")));
    EXPECT_EQ(replayed.valuesOld, live.valuesOld);
    for (int i = 0; i < TLinkState::imageSize; ++i)
        EXPECT_EQ(replayed.image[static_cast<std::size_t>(i)], live.image[static_cast<std::size_t>(i)])
            << "register " << 32100 + i;
    // Nothing left for the controller; the window's own poll went to the replay's link.
    EXPECT_EQ(simRequests, requestsBefore);
    EXPECT_GT(r->link().dropped(), 0u);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    EXPECT_EQ(r->bar()->findChild<QLabel*>(QStringLiteral("ReplayNotice"))->text(), QStringLiteral("Fim da gravação"));
    // The status bar as the technician's: "Sem resposta do controlador; valores de <the last valid reply>",
    // that time being the recorded one (within the second the reply took to be handled).
    static const QRegularExpression stamp(QStringLiteral("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d"));
    EXPECT_EQ(QString(replayed.status).remove(stamp).toStdString(), QString(live.status).remove(stamp).toStdString());
    if (const auto l = stamp.match(live.status), p = stamp.match(replayed.status); l.hasMatch() && p.hasMatch()) {
        const QString f = QStringLiteral("dd/MM/yyyy hh:mm:ss");
        EXPECT_LE(std::abs(QDateTime::fromString(l.captured(), f).secsTo(QDateTime::fromString(p.captured(), f))), 1);
    }
    EXPECT_EQ(GetParam().end == TEnd::silent, live.status.startsWith(QStringLiteral("Sem resposta"))) << live.status.toStdString();

    // Back to the middle (the window starts over and runs to it), then to the end again: the same look.
    const qint64 duration = r->contents().durationMs();
    r->seek(duration / 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r->position() == duration / 2 && !r->finished(); }, waitMs));
    EXPECT_TRUE(form->linkState().liveBlock);
    r->seek(duration);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r->finished(); }, waitMs));
    const TWindowLook again = TWindowLook::of(*form);
    EXPECT_EQ(again.line1, live.line1);
    EXPECT_EQ(again.line2, live.line2);
    EXPECT_EQ(again.leds, live.leds);
    EXPECT_EQ(again.title, asReplayed(live.title));
    EXPECT_EQ(again.valuesOld, live.valuesOld);
    EXPECT_TRUE(again.image == live.image);
}

using SessionEdges = SessionReplay;

TEST_P(SessionEdges, ACutRecordingReplaysUpToTheCutAndSaysWhere)
{
    record();
    QFile file(sessionPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    file.close();
    // Cut in the middle of a line about two thirds in.
    const qsizetype lineStart = all.indexOf('\n', all.size() * 2 / 3) + 1;
    const int cutLine = static_cast<int>(all.left(lineStart).count('\n')) + 1;
    const QString cutPath = dir.filePath(QStringLiteral("cortada.r47s"));
    QFile cut(cutPath);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(all.left(lineStart + 9));
    cut.close();

    TSessionReplay* r = replay(cutPath);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->contents().ended);
    EXPECT_EQ(r->contents().stopLine, cutLine);
    const QString where = QStringLiteral("linha %1").arg(cutLine);
    const QLabel* notice = r->bar()->findChild<QLabel*>(QStringLiteral("ReplayNotice"));
    EXPECT_TRUE(notice->text().contains(where)) << notice->text().toStdString();
    EXPECT_TRUE(notice->toolTip().contains(QStringLiteral("incompleta"))) << notice->toolTip().toStdString();
    EXPECT_TRUE(form->statusBar()->currentMessage().contains(where)) << form->statusBar()->currentMessage().toStdString();
    // Every event before the cut was played, and the panel shows the live values it brought.
    EXPECT_EQ(r->contents().events.size(), static_cast<std::size_t>(all.left(lineStart).count(" sent ") +
                                                                    all.left(lineStart).count(" received ") +
                                                                    all.left(lineStart).count(" noreply ")));
    EXPECT_TRUE(form->linkState().liveBlock);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Links, SessionReplay,
                         ::testing::Values(TParam{TLinkMode::Tcp, TEnd::onLine}, TParam{TLinkMode::Tcp, TEnd::silent},
                                           TParam{TLinkMode::Serial, TEnd::onLine},
                                           TParam{TLinkMode::Serial, TEnd::silent}),
                         paramName);
INSTANTIATE_TEST_SUITE_P(Links, SessionEdges,
                         ::testing::Values(TParam{TLinkMode::Tcp, TEnd::silent}, TParam{TLinkMode::Serial, TEnd::silent}),
                         [](const ::testing::TestParamInfo<TParam>& info) {
                             return std::string(info.param.mode == TLinkMode::Tcp ? "Tcp" : "Serial");
                         });

// A window closed or destroyed while it records leaves a complete recording.
TEST_P(SessionEdges, AWindowGoneWhileRecordingLeavesACompleteFile)
{
    TLinkOptions o = options();
    o.connectAtStart = true;
    form = std::make_unique<TForm1>(o);
    form->modbusConnection()->SetReceiveTimeout(200);
    form->show();
    ASSERT_TRUE(form->tools()->recording()->start(sessionPath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->tools()->recording()->recorder().eventCount() >= 6; }, waitMs));
    form.reset();
    const TSessionFile::TContents c = TSessionFile::read(sessionPath());
    EXPECT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    EXPECT_TRUE(c.ended) << c.stopReason.toStdString();
    EXPECT_GE(c.events.size(), 6u);
}
