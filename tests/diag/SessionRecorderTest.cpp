// The recorder on a frame bus: what the link publishes reaches the file within
// the flush interval and reads back the same; a disk that refuses the writes
// stops the recording with a message, and what was written stays readable.
#include "diag/SessionRecorder.h"
#include "link/FrameBus.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {
TSessionFile::THeader header(qint64 startMs)
{
    TSessionFile::THeader h;
    h.startMs = startMs;
    h.program = QStringLiteral("test");
    return h;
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
    // On disk before the recording stops, within the flush interval.
    EXPECT_TRUE(QTest::qWaitFor([&] { return TSessionFile::read(path).events.size() == 4; },
                                2 * TSessionRecorder::flushIntervalMs));
    recorder.stop();
    EXPECT_FALSE(recorder.recording());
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

TEST(SessionRecorderTest, AFullDiskStopsTheRecordingWithAMessage)
{
    QTemporaryDir dir;
    TFrameBus bus;
    TSessionRecorder recorder(bus);
    QStringList messages;
    recorder.onFailed = [&](const QString& m) { messages << m; };
    const QString path = dir.filePath(QStringLiteral("s.r47s"));
    ASSERT_TRUE(recorder.start(path, header(0)).isEmpty());

    // The file may grow no further than 20 KiB: writes past it fail as on a full disk.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 20 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    for (int i = 0; i < 400 && recorder.recording(); ++i)
        publishPoll(bus, i * 1000);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(recorder.recording());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(path)) << messages[0].toStdString();
    // The events written before the failure are replayable; the file says it was cut.
    const TSessionFile::TContents c = TSessionFile::read(path);
    EXPECT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    EXPECT_FALSE(c.ended);
    EXPECT_GT(c.events.size(), 10u);
    EXPECT_FALSE(c.stopReason.isEmpty());
    recorder.stop(); // nothing more to do, and no second message
    EXPECT_EQ(messages.size(), 1);
}
