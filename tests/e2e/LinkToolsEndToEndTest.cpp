// The traffic monitor and the link diagnostics through the window: the
// monitor, opened after a fault on the poll against the simulated controller
// over TCP, shows the fault; the
// diagnostics name the fault of a line that echoes, of a controller on
// another unit address, and of an ASCII controller on the RTU link. The tools
// never call the link good while it is not: an echo the link is not set up
// for, replies held back by a gateway, a controller that refuses every poll.
#include "SimulatorWindow.h"

#include "app/WindowTools.h"
#include "fleet/LineUser.h"
#include "fleet/SharedLine.h"
#include "diag/widgets/DiagnosticsDialog.h"
#include "diag/widgets/DiagnosticsStatus.h"
#include "diag/widgets/TrafficMonitor.h"
#include "config/IniFile.h"
#include "config/SerialSettings.h"
#include "link/FrameBus.h"
#include "link/TcpControllerLink.h"
#include "modbus/ModbusConnection.h"
#include "sim/SimPtyServer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QLabel>
#include <QSocketNotifier>
#include <QStatusBar>

#include <fcntl.h>
#include <unistd.h>

namespace {
QStringList meanings(const TTrafficLog& log)
{
    QStringList out;
    for (std::uint64_t s = log.firstSerial(); s < log.endSerial(); ++s)
        out.append(log.at(s).meaning());
    return out;
}

// The row of the first frame with this meaning, or nullptr.
const TFrameDescription* rowMeaning(const TTrafficLog& log, const QString& meaning)
{
    for (std::uint64_t s = log.firstSerial(); s < log.endSerial(); ++s)
        if (log.at(s).meaning() == meaning)
            return &log.at(s);
    return nullptr;
}

int rowsMeaning(const TTrafficLog& log, const QString& meaning)
{
    int n = 0;
    for (std::uint64_t s = log.firstSerial(); s < log.endSerial(); ++s)
        n += log.at(s).meaning() == meaning ? 1 : 0;
    return n;
}

QAction* toolAction(const TForm1& form, const char* name)
{
    auto* a = form.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
}

// A pseudo-terminal whose far end sends back every byte it receives, as a
// two-wire adapter without echo suppression with no controller behind it.
class EchoLine {
public:
    EchoLine()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128] = {};
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
            ptsname_r(m_master, name, sizeof name) != 0)
            return;
        m_path = QString::fromLocal8Bit(name);
        // Held open so the line stays up until the window opens it.
        m_hold = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            std::uint8_t chunk[512];
            for (ssize_t got; (got = ::read(m_master, chunk, sizeof chunk)) > 0;) {
                m_echoed += static_cast<int>(got);
                [[maybe_unused]] const ssize_t written = ::write(m_master, chunk, static_cast<std::size_t>(got));
            }
        });
    }
    ~EchoLine()
    {
        m_notifier.reset();
        if (m_hold >= 0)
            ::close(m_hold);
        if (m_master >= 0)
            ::close(m_master);
    }
    QString path() const { return m_path; }
    int echoed() const { return m_echoed; }

private:
    int m_master = -1;
    int m_hold = -1;
    QString m_path;
    int m_echoed = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

struct LinkToolsEndToEnd : SimulatorWindow {
    TDiagnosticsStatus& diagnostics() const { return *form->tools()->diagnosticsStatus(); }
    QString statusLine() const { return form->findChild<QLabel*>(QStringLiteral("diagnosticsStatus"))->text(); }

    void startSerial(const QString& serialPort) { start(serialPort, true); }

    QString dialogText(const char* name) const
    {
        return diagnostics().dialog()->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    TTrafficMonitor* openMonitor() const
    {
        toolAction(*form, "Trafego1")->trigger();
        return form->tools()->trafficMonitor();
    }

    // Waits for the diagnostics' finding, then checks the status line and the dialog.
    void expectFinding(TLinkDiagnostics::TFinding finding, const QString& summaryWords, const QString& checkWords)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return diagnostics().diagnostics().finding() == finding; }, waitMs))
            << diagnostics().diagnostics().summary().toStdString();
        EXPECT_TRUE(statusLine().contains(summaryWords)) << statusLine().toStdString();
        toolAction(*form, "Diagnostico1")->trigger();
        TDiagnosticsDialog* dialog = diagnostics().dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        const auto text = [&](const char* name) { return dialog->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
        EXPECT_TRUE(text("diagnosticsSummary").contains(summaryWords)) << text("diagnosticsSummary").toStdString();
        EXPECT_TRUE(text("diagnosticsChecks").contains(checkWords.toHtmlEscaped())) << text("diagnosticsChecks").toStdString();
        // Live: the counters follow the link while the dialog is open.
        const QString before = text("diagnosticsRequests");
        EXPECT_TRUE(QTest::qWaitFor([&] { return text("diagnosticsRequests") != before; }, waitMs)) << before.toStdString();
        EXPECT_GT(diagnostics().diagnostics().counters().requests, 0u);
        EXPECT_EQ(diagnostics().diagnostics().counters().replies, 0u);
    }
};
} // namespace

// The monitor captures from the moment the link opens, shown or not: opened
// after a fault, it shows the fault, and its errors filter keeps it.
TEST_F(LinkToolsEndToEnd, MonitorOpenedAfterAFaultShowsTheFault)
{
    startOnLine();
    TTrafficMonitor* monitor = form->tools()->trafficMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_FALSE(monitor->isVisible());

    // The live block asked and answered, then an exception to a read, all while closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowMeaning(monitor->log(), QStringLiteral("resposta 100 bytes")); }, waitMs))
        << meanings(monitor->log()).join(u'\n').toStdString();
    controller.faults().exceptionCode = 2;
    controller.faults().remaining = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowMeaning(monitor->log(), QStringLiteral("exceção 02: endereço inválido")); },
                                waitMs))
        << meanings(monitor->log()).join(u'\n').toStdString();
    EXPECT_FALSE(monitor->isVisible());

    QAction* traffic = toolAction(*form, "Trafego1");
    ASSERT_TRUE(traffic->isEnabled());
    traffic->trigger();
    EXPECT_TRUE(traffic->isChecked());
    EXPECT_TRUE(monitor->isVisible());
    // Opened, the table shows what was captured before.
    const QAbstractItemModel* table = monitor->findChild<QAbstractItemView*>(QStringLiteral("trafficTable"))->model();
    monitor->flush();
    EXPECT_EQ(table->rowCount(), static_cast<int>(monitor->log().size()));
    monitor->setFilter(TTrafficLog::TFilter::errors);
    QStringList errors;
    for (int r = 0; r < table->rowCount(); ++r)
        errors << table->index(r, TFrameDescription::meaningColumn).data().toString();
    EXPECT_TRUE(errors.contains(QStringLiteral("exceção 02: endereço inválido"))) << errors.join(u'\n').toStdString();
    monitor->setFilter(TTrafficLog::TFilter::all);

    const TFrameDescription* request = rowMeaning(monitor->log(), QStringLiteral("leitura 32101 × 50"));
    ASSERT_NE(request, nullptr) << meanings(monitor->log()).join(u'\n').toStdString();
    EXPECT_EQ(request->direction(), QStringLiteral("→"));
    EXPECT_EQ(request->unit(), QStringLiteral("1"));
    EXPECT_EQ(request->registers(), QStringLiteral("32101–32150"));
    EXPECT_EQ(request->hex().left(14), QStringLiteral("01 03 7D 65 00"));
    EXPECT_EQ(request->elapsed(), QString());
    const TFrameDescription* reply = rowMeaning(monitor->log(), QStringLiteral("resposta 100 bytes"));
    EXPECT_EQ(reply->direction(), QStringLiteral("←"));
    EXPECT_EQ(reply->registers(), QStringLiteral("32101–32150"));
    EXPECT_EQ(reply->bytes().size(), 105u);
    EXPECT_GE(reply->elapsedMs(), 0);
    EXPECT_LT(reply->elapsedMs(), form->replyTimeoutMs());

    // Closed again, it goes on capturing.
    traffic->trigger();
    EXPECT_FALSE(monitor->isVisible());
    const std::uint64_t rows = monitor->log().endSerial();
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->log().endSerial() > rows; }, waitMs));
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

TEST_F(LinkToolsEndToEnd, EchoingLineIsNamed)
{
    EchoLine line;
    ASSERT_FALSE(line.path().isEmpty());
    startSerial(line.path());
    expectFinding(TLinkDiagnostics::TFinding::echo, QStringLiteral("eco"), QStringLiteral("supressão de eco"));
    EXPECT_GT(line.echoed(), 0);
}

TEST_F(LinkToolsEndToEnd, ControllerOnAnotherUnitAddressIsNamed)
{
    struct Case {
        const char* name;
        void (*setUp)(TSimController&);
        TLinkDiagnostics::TFinding finding;
        const char* summary;
        const char* check;
    };
    const Case cases[] = {
        // Set to unit 2, it ignores requests to unit 1: the line stays silent.
        {"silent on unit 2", [](TSimController& c) { c.setServerAddress(2); }, TLinkDiagnostics::TFinding::silence,
         "Nenhuma resposta da unidade 1", "O endereço Modbus do controlador é 1?"},
        // A controller that answers with another unit's address.
        {"answering as unit 2", [](TSimController& c) { c.faults().wrongAddress = true; },
         TLinkDiagnostics::TFinding::otherUnit, "Responde a unidade 2, não a unidade 1",
         "Ajuste o endereço Modbus do controlador para 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSimController sim;
        c.setUp(sim);
        TSimPtyServer unitLine(sim);
        ASSERT_TRUE(unitLine.open()) << unitLine.errorString().toStdString();
        startSerial(unitLine.slavePath());
        expectFinding(c.finding, QString::fromUtf8(c.summary), QString::fromUtf8(c.check));
        form.reset();
    }
}

namespace {
// The simulated controller on a pseudo-terminal that speaks Modbus ASCII.
struct LinkToolsOnAsciiLine : LinkToolsEndToEnd {
    TSimLink simLink() const override { return TSimLink::ascii; }
};
} // namespace

TEST_F(LinkToolsOnAsciiLine, AsciiControllerOnTheRtuLinkIsNamed)
{
    // An ASCII controller drops the RTU requests as line noise and never
    // answers: the finding is the silence, with the framing among what to check.
    startSerial(pty->slavePath());
    expectFinding(TLinkDiagnostics::TFinding::silence, QStringLiteral("Nenhuma resposta"),
                  QStringLiteral("O controlador está em Modbus RTU, como o programa (e não em ASCII)?"));
}

TEST_F(LinkToolsEndToEnd, GatewayThatRefusesAndPortThatIsMissingAreNamed)
{
    tcp->close();
    start(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !statusLine().isEmpty(); }, waitMs));
    EXPECT_EQ(statusLine(), QStringLiteral("Conexão recusada por 127.0.0.1:%1").arg(port));
    EXPECT_EQ(diagnostics().diagnostics().finding(), TLinkDiagnostics::TFinding::connectionRefused);
    form.reset();
    reports.clear();

    // A port that does not exist: the window asks for the settings, the user cancels.
    const QString missing = dir.filePath(QStringLiteral("no-such-tty"));
    start(missing, false);
    QTimer::singleShot(300, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    });
    form->Conectar1Click();
    EXPECT_EQ(statusLine(), QStringLiteral("A porta serial %1 não existe").arg(missing));
}

// The commonest field fault: a two-wire adapter that repeats our request. With
// "Echo Query Before Reply" off the window and the diagnostics agree that no
// reply is taken, name the echo, and offer the remedy; the dialog's button
// switches it on and keeps it, and the values come. Both patterns: the echo
// and the reply in one burst, and the reply 30 ms after the echo.
TEST_F(LinkToolsEndToEnd, EchoBeforeTheReplyIsNamedAndTheDialogsButtonBringsTheValues)
{
    for (const int gapMs : {0, 30}) {
        SCOPED_TRACE(gapMs == 0 ? "one burst" : "reply 30 ms after the echo");
        TSimController sim;
        sim.faults().echo = true;
        sim.faults().delayMs = gapMs;
        TSimPtyServer unitLine(sim);
        ASSERT_TRUE(unitLine.open()) << unitLine.errorString().toStdString();
        startSerial(unitLine.slavePath());
        ASSERT_FALSE(form->modbusConnection()->EchoQueryBeforeReply());
        TTrafficMonitor* monitor = openMonitor();

        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return diagnostics().diagnostics().finding() == TLinkDiagnostics::TFinding::echoBeforeReply; }, waitMs))
            << diagnostics().diagnostics().summary().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(Sem resposta)"); }, waitMs))
            << form->windowTitle().toStdString();
        EXPECT_TRUE(statusLine().contains(QStringLiteral("eco antes da resposta"))) << statusLine().toStdString();
        // The monitor shows the echo and the reply that followed it.
        EXPECT_GT(rowsMeaning(monitor->log(), QStringLiteral("eco do pedido")), 0)
            << meanings(monitor->log()).join(u'\n').toStdString();
        EXPECT_GT(rowsMeaning(monitor->log(), QStringLiteral("resposta 26 bytes")), 0)
            << meanings(monitor->log()).join(u'\n').toStdString();
        EXPECT_EQ(diagnostics().diagnostics().counters().replies, 0u);

        toolAction(*form, "Diagnostico1")->trigger();
        EXPECT_TRUE(dialogText("diagnosticsChecks").contains(QStringLiteral("Ligue &quot;Echo Query Before Reply&quot;")))
            << dialogText("diagnosticsChecks").toStdString();
        auto* echoOn = diagnostics().dialog()->findChild<QPushButton*>(QStringLiteral("diagnosticsEchoOn"));
        ASSERT_NE(echoOn, nullptr);
        ASSERT_TRUE(echoOn->isVisible());
        echoOn->click();
        EXPECT_TRUE(form->modbusConnection()->EchoQueryBeforeReply());
        EXPECT_FALSE(echoOn->isVisible());
        TIniFile file(form->settingsFilePath());
        ASSERT_TRUE(file.load());
        EXPECT_TRUE(TSerialSettings::readEchoQuery(file));

        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return form->linkState().liveBlock && titleEndsWith("(On line)") && !form->valuesOld() &&
                       diagnostics().diagnostics().finding() == TLinkDiagnostics::TFinding::ok;
            },
            waitMs))
            << form->windowTitle().toStdString() << " / " << diagnostics().diagnostics().summary().toStdString();
        EXPECT_TRUE(statusLine().isEmpty()) << statusLine().toStdString();
        EXPECT_GT(diagnostics().diagnostics().counters().replies, 0u);
        form.reset();

        // The next window takes the setting from the file.
        startSerial(unitLine.slavePath());
        EXPECT_TRUE(form->modbusConnection()->EchoQueryBeforeReply());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->linkState().liveBlock && titleEndsWith("(On line)"); }, waitMs))
            << form->windowTitle().toStdString();
        form.reset();
        QFile::remove(dir.filePath(QStringLiteral("R47Series.ini")));
    }
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

// A gateway whose network stalls, then hands over every reply it held in one
// read: each is marked late in the monitor, and none reaches the panel, the
// title or the trends.
TEST_F(LinkToolsEndToEnd, RepliesAGatewayHeldBackAreLateAndChangeNothing)
{
    startOnLine();
    TTrafficMonitor* monitor = openMonitor();
    // The panel's use of the line; the line's own link holds the replies back.
    auto* user = dynamic_cast<TLineUser*>(&form->controller());
    ASSERT_NE(user, nullptr);
    auto* link = dynamic_cast<TTcpControllerLink*>(&user->line().link());
    ASSERT_NE(link, nullptr);
    int stored = 0;
    QObject::connect(form.get(), &TForm1::registersStored, [&] { ++stored; });

    controller.faults().holdReplies = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(Sem resposta)"); }, waitMs)) << form->windowTitle().toStdString();
    // Released while the link holds the line for a late reply, so none of
    // them can be the answer to a request in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->holdingForLateReply() && !link->requestInFlight(); }, waitMs));
    const auto imageBefore = form->linkState().image;
    const int storedBefore = stored;
    const std::uint64_t lateBefore = diagnostics().diagnostics().counters().late;
    controller.faults().holdReplies = false;
    ASSERT_GT(tcp->releaseHeldReplies(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return diagnostics().diagnostics().counters().late > lateBefore; }, waitMs));
    monitor->flush();
    const int late = rowsMeaning(monitor->log(), QStringLiteral("resposta atrasada (resposta 100 bytes)")) +
                     rowsMeaning(monitor->log(), QStringLiteral("resposta atrasada (resposta 26 bytes)"));
    EXPECT_GT(late, 0) << meanings(monitor->log()).join(u'\n').toStdString();
    EXPECT_EQ(static_cast<std::uint64_t>(late), diagnostics().diagnostics().counters().late - lateBefore);
    EXPECT_EQ(stored, storedBefore);
    EXPECT_TRUE(form->linkState().image == imageBefore);
    form->Timer6Timer();
    EXPECT_TRUE(titleEndsWith("(Sem resposta)")) << form->windowTitle().toStdString();
    EXPECT_TRUE(diagnostics().diagnostics().fault());

    // Released, the gateway answers in time again: live values, by themselves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(On line)") && !form->valuesOld(); }, waitMs))
        << form->windowTitle().toStdString();
    EXPECT_GT(stored, storedBefore);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

// A controller that answers every poll with exception 01: each exception ends
// its request (no "sem resposta" after it), the counters add up, the title says
// it refuses, and nothing says both that the link is good and that no reply comes.
TEST_F(LinkToolsEndToEnd, AControllerThatRefusesEveryPollIsCountedAndNamedConsistently)
{
    controller.faults().exceptionCode = 1;
    start(port);
    TTrafficMonitor* monitor = openMonitor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleEndsWith("(Leitura recusada)"); }, waitMs))
        << form->windowTitle().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return diagnostics().diagnostics().counters().exceptions >= 5; }, waitMs));
    toolAction(*form, "Diagnostico1")->trigger();
    monitor->flush();
    const TLinkDiagnostics& d = diagnostics().diagnostics();
    EXPECT_EQ(d.finding(), TLinkDiagnostics::TFinding::refused);
    EXPECT_EQ(statusLine(), QStringLiteral("O controlador recusa os pedidos: exceção 01"));
    EXPECT_FALSE(dialogText("diagnosticsChecks").contains(QStringLiteral("está boa"))) << dialogText("diagnosticsChecks").toStdString();
    EXPECT_EQ(rowsMeaning(monitor->log(), QStringLiteral("sem resposta")), 0) << meanings(monitor->log()).join(u'\n').toStdString();
    const TLinkDiagnostics::TCounters& c = d.counters();
    EXPECT_EQ(c.timeouts, 0u);
    EXPECT_EQ(c.replies, 0u);
    EXPECT_EQ(c.requests, c.exceptions + (d.waiting() ? 1u : 0u));
    EXPECT_EQ(dialogText("diagnosticsTimeouts"), QStringLiteral("0"));
    EXPECT_TRUE(form->findChild<QStatusBar*>(QStringLiteral("StatusBar1"))
                    ->currentMessage()
                    .startsWith(QStringLiteral("O controlador recusa a leitura (exceção 01)")));
}
