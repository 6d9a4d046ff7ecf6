// "Gravar sessão" with no window behind it: the recording takes its frame bus,
// its link settings and its status bar from the parts it is handed, so what
// the file's header says of the link can be checked for every link set-up
// without opening one.
#include "app/ErrorReport.h"
#include "app/SessionRecording.h"
#include "diag/SessionFile.h"
#include "link/FrameBus.h"
#include "modbus/ModbusConnection.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The link set-up of one case: the mode, the serial master's transmission mode and echo, and the
// poll interval and time-out in milliseconds that the header must repeat.
struct Recording {
    TLinkMode mode;
    TTransmissionMode transmission;
    bool echo;
    int pollMs;
    int timeoutMs;
};

// Members are built in the order they are declared, so the window, bus, serial connection and
// action exist before the recording takes them, and they outlive it on destruction.
struct Fixture {
    QMainWindow window;
    TFrameBus frames;
    TModbusConnection serial;
    QAction action{QStringLiteral("Gravar sessão...")};
    int statusAsked = 0;
    TSessionRecording recording;

    // The time-out is handed over as a function of a copy of r, and the status callback only
    // counts its calls. The serial settings are set in the body, after the recording is built, so
    // the header checks expect them to be read when start is called.
    explicit Fixture(const Recording& r)
        : recording({frames, &window, r.mode, r.pollMs, serial, [r] { return r.timeoutMs; }, [this] { ++statusAsked; }},
                    &action, nullptr)
    {
        serial.SetTransmissionMode(r.transmission);
        serial.SetEchoQueryBeforeReply(r.echo);
    }
    // Looked up by object name under the window; it stays null until a start succeeds.
    QLabel* indicator() const { return window.findChild<QLabel*>(QStringLiteral("RecordingIndicator")); }
};

} // namespace

TEST(SessionRecording, TheHeaderSaysHowTheLinkWasSetUpAndTheFileHoldsItsFrames)
{
    struct Case {
        const char* name;
        Recording set;
        TSessionFile::TLink link;
        TFraming framing;
    };
    const Case cases[] = {
        // The serial master's framing and echo say nothing of a TCP gateway's frames.
        {"gateway", {TLinkMode::Tcp, tmASCII, false, 1000, 1000}, TSessionFile::TLink::tcp, TFraming::rtu},
        {"serial RTU", {TLinkMode::Serial, tmRTU, false, 250, 400}, TSessionFile::TLink::serial, TFraming::rtu},
        {"serial ASCII with echo", {TLinkMode::Serial, tmASCII, true, 1000, 1500}, TSessionFile::TLink::serial,
         TFraming::ascii},
    };
    // The one frame published; it must come back byte for byte as the file's only event.
    const std::vector<std::uint8_t> request{0x01, 0x03, 0x7E, 0xF5, 0x00, 0x0D, 0x8C, 0x15};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sessao.r47s"));
        Fixture f(c.set);
        ASSERT_TRUE(f.recording.start(path));
        EXPECT_TRUE(f.recording.recording());
        EXPECT_EQ(f.statusAsked, 1) << "a recording starts from the status block";
        EXPECT_EQ(f.action.text(), "Parar gravação");
        ASSERT_NE(f.indicator(), nullptr);
        EXPECT_EQ(f.indicator()->parent(), f.window.statusBar()) << "shown in the window's status bar";
        EXPECT_EQ(f.indicator()->text(), "● Gravando sessão: sessao.r47s");
        // Published with the framing that the case expects the header to name.
        f.frames.publish(TFrameKind::sent, c.framing, request);
        f.recording.stop();
        EXPECT_EQ(f.action.text(), "Gravar sessão...");
        // At stop the indicator is hidden, not deleted.
        EXPECT_TRUE(f.indicator()->isHidden());

        const TSessionFile::TContents read = TSessionFile::read(path);
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        // ended is expected to be true once stop has run.
        EXPECT_TRUE(read.ended);
        EXPECT_EQ(read.header.link, c.link);
        EXPECT_EQ(read.header.framing, c.framing);
        EXPECT_EQ(read.header.echoQuery, c.set.echo);
        EXPECT_EQ(read.header.pollMs, c.set.pollMs);
        EXPECT_EQ(read.header.timeoutMs, c.set.timeoutMs);
        ASSERT_EQ(read.events.size(), 1u);
        EXPECT_EQ(read.events[0].bytes, request);
    }
}

TEST(SessionRecording, AFileThatCannotBeMadeIsReportedAndNothingStarts)
{
    QStringList reports;
    ErrorReport::setSink([&](const QString& m) { reports.append(m); });
    QTemporaryDir dir;
    Fixture f({TLinkMode::Tcp, tmRTU, false, 1000, 1000});
    // The folder does not exist, so the file cannot be made. The sink collects the one report and
    // is reset right after the call, so later tests report as usual.
    EXPECT_FALSE(f.recording.start(dir.filePath(QStringLiteral("no-such-folder/sessao.r47s"))));
    ErrorReport::setSink({});
    EXPECT_EQ(reports.size(), 1);
    EXPECT_FALSE(f.recording.recording());
    EXPECT_EQ(f.statusAsked, 0) << "the poll is left alone";
    EXPECT_EQ(f.action.text(), "Gravar sessão...");
    // No indicator was made, since none appears before a start succeeds.
    EXPECT_EQ(f.indicator(), nullptr);
}
