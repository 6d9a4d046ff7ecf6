// The recorder on a frame bus: what the link publishes reaches the disk within
// the flush interval and reads back the same once the recording stops; a disk
// that refuses the writes stops the recording with a message in words and
// leaves a file recorded over as it was.
#include "diag/SessionRecorder.h"
#include "files/StorageFaults.h"
#include "link/FrameBus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {
TSessionFile::THeader header(qint64 startMs)
{
    TSessionFile::THeader h;
    h.startMs = startMs;
    h.program = QStringLiteral("test");
    return h;
}

QStringList entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void publishPoll(TFrameBus& bus, qint64 at)
{
    bus.publish(TFrameEvent{at, TFrameKind::sent, TFraming::rtu, {0x01, 0x03, 0x7D, 0x65, 0x00, 0x32, 0xCC, 0x6C}});
    bus.publish(TFrameEvent{at + 30, TFrameKind::received, TFraming::rtu, std::vector<std::uint8_t>(105, 0x5A)});
}
} // namespace

TEST(SessionRecorderTest, RecordsWhatTheBusCarriesAndFlushesWithinASecond)
{
    QTemporaryDir dir;
    TFrameBus bus;
    TSessionRecorder recorder(bus);
    const QString path = dir.filePath(QStringLiteral("s.r47s"));
    ASSERT_TRUE(recorder.start(path, header(1000)).isEmpty());
    EXPECT_TRUE(recorder.recording());
    publishPoll(bus, 1500);
    bus.publish(TFrameEvent{2700, TFrameKind::noReply, TFraming::rtu, {}});
    bus.publish(TFrameEvent{900, TFrameKind::noReply, TFraming::rtu, {}}); // the clock was set back
    // On disk before the recording stops, within the flush interval: in the
    // temporary file beside the chosen one, which takes the name at the stop.
    const auto temporary = [&] {
        const QStringList names = entries(dir);
        return names.size() == 1 ? dir.filePath(names[0]) : QString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return TSessionFile::read(temporary()).events.size() == 4; },
                                2 * TSessionRecorder::flushIntervalMs));
    EXPECT_FALSE(QFile::exists(path));
    recorder.stop();
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(entries(dir), QStringList{"s.r47s"});
    bus.publish(TFrameEvent{2800, TFrameKind::noReply, TFraming::rtu, {}}); // after the stop: not recorded

    const TSessionFile::TContents c = TSessionFile::read(path);
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    EXPECT_TRUE(c.ended);
    ASSERT_EQ(c.events.size(), 4u);
    EXPECT_EQ(c.events[0].offsetMs, 500);
    EXPECT_EQ(c.events[1].offsetMs, 530);
    EXPECT_EQ(c.events[1].bytes, std::vector<std::uint8_t>(105, 0x5A));
    EXPECT_EQ(c.events[2].kind, TFrameKind::noReply);
    EXPECT_EQ(c.events[2].offsetMs, 1700);
    EXPECT_EQ(c.events[3].offsetMs, 1700); // kept in order, not before the start
}

TEST(SessionRecorderTest, AFailingDiskStopsTheRecordingAndKeepsTheFileRecordedOver)
{
    const struct {
        const char* reason;
        bool fileSizeLimit;
    } cases[] = {
        {"disco cheio", false},          // ENOSPC from the storage fault seam
        {"arquivo grande demais", true}, // a real limit: the kernel takes part of a write, then refuses
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.r47s"));
        const QByteArray old = QByteArrayLiteral("R47SESSION 1\nan older recording, kept whole\n");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        TFrameBus bus;
        TSessionRecorder recorder(bus);
        QStringList messages;
        recorder.onFailed = [&](const QString& m) { messages << m; };
        ASSERT_TRUE(recorder.start(path, header(0)).isEmpty());

        std::optional<TStorageFaults> full;
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.fileSizeLimit) {
            rlimit small = before;
            small.rlim_cur = 20 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        } else {
            full.emplace(TAtomicFile::TStep::write, ENOSPC);
        }
        for (int i = 0; i < 400 && recorder.recording(); ++i)
            publishPoll(bus, i * 1000);
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
        full.reset();

        EXPECT_FALSE(recorder.recording());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(path)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.reason))) << messages[0].toStdString();
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), old);
        EXPECT_EQ(entries(dir), QStringList{"s.r47s"}) << "the temporary file is removed";
        recorder.stop(); // nothing more to do, and no second message
        EXPECT_EQ(messages.size(), 1);
    }
}
