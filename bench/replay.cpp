// Replay of a recorded session into the window: whether 100 times the recorded
// pace keeps up, and what the window spends on each replayed event. The
// recording is made here: ten minutes of the poll over TCP against the
// simulated controller's model (a request a second, the live block's reply,
// a mains failure and return, one request in forty unanswered).
#include "app/Form1.h"
#include "app/SessionReplay.h"
#include "diag/SessionFile.h"
#include "link/ControllerRegisters.h"
#include "link/Crc16.h"
#include "link/TcpFrames.h"
#include "sim/SimController.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace R = ControllerRegisters;

namespace {

constexpr int recordedMinutes = 10;

struct TRecording {
    QTemporaryDir dir;
    QString path;
    qint64 durationMs = 0;
    std::size_t events = 0;

    TRecording()
    {
        path = dir.filePath(QStringLiteral("bench.r47s"));
        TSimController controller;
        TSessionFile::THeader header;
        header.startMs = QDateTime::currentMSecsSinceEpoch();
        header.program = QStringLiteral("bench");
        QByteArray text = TSessionFile::headerText(header);
        auto add = [&](qint64 at, TFrameKind kind, std::vector<std::uint8_t> bytes) {
            text += TSessionFile::eventLine({at, kind, std::move(bytes)});
            ++events;
            durationMs = at;
        };
        const int requests = recordedMinutes * 60;
        for (int i = 0; i < requests; ++i) {
            const qint64 at = i * 1000ll;
            controller.advance(std::chrono::milliseconds(i == 0 ? 0 : 1000));
            if (i == 120)
                controller.setMainsFailed(true);
            if (i == 360)
                controller.setMainsFailed(false);
            const bool status = i == 0;
            const std::uint16_t first = status ? R::statusFirst : R::liveFirst;
            const std::uint16_t count = status ? R::statusWithCodeCount : R::liveCount;
            std::vector<std::uint8_t> request = TTcpFrames::readHoldingRegisters(R::serverAddress, first, count);
            add(at, TFrameKind::sent, request);
            if (i % 40 == 39) {
                add(at + 1000, TFrameKind::noReply, {});
                continue;
            }
            const std::vector<std::uint8_t> pdu(request.begin() + 1, request.end() - 2);
            std::vector<std::uint8_t> reply{R::serverAddress};
            const auto answer = controller.handlePdu(R::serverAddress, pdu);
            reply.insert(reply.end(), answer->begin(), answer->end());
            const std::uint16_t crc = CRC16(reply.data(), reply.size());
            reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
            reply.push_back(static_cast<std::uint8_t>(crc >> 8));
            add(at + 40, TFrameKind::received, reply);
        }
        text += TSessionFile::endLine(events);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
};

TRecording& recording()
{
    static TRecording r;
    return r;
}

// Range: the speed (0: as fast as the window takes it).
void replayIntoWindow(benchmark::State& state)
{
    TRecording& rec = recording();
    const double speed = static_cast<double>(state.range(0));
    double replayMs = 0;
    for (auto _ : state) {
        TLinkOptions o;
        o.settingsPath = rec.dir.filePath(QStringLiteral("R47Series.ini"));
        o.replayPath = rec.path;
        o.replaySpeed = speed;
        TForm1 window(o);
        window.show();
        // Events leave from the event loop: the window's building is not counted.
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QObject::connect(window.sessionReplay(), &TSessionReplay::ended, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        replayMs = static_cast<double>(clock.elapsed());
        if (!window.sessionReplay()->finished())
            state.SkipWithError("the replay did not finish");
    }
    const double events = static_cast<double>(rec.events);
    state.counters["events"] = events;
    state.counters["recorded_s"] = static_cast<double>(rec.durationMs) / 1000.0;
    state.counters["replay_s"] = replayMs / 1000.0;
    // Recorded time over replay time: the speed actually reached.
    state.counters["recorded_per_replay"] = static_cast<double>(rec.durationMs) / replayMs;
    state.counters["us_per_event"] = 1000.0 * replayMs / events;
}
// us_per_event at speed 0 is what the window spends on one replayed event.
BENCHMARK(replayIntoWindow)->Arg(100)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
