/*
 * Plays a loaded session file back with a single-shot timer, measured against a clock that runs
 * from construction. load reads the file and builds the player from the events' offsets, along
 * with the router and the outcomes. Every bar control and every tick uses the player, so nothing
 * plays until a load has succeeded. Each tick asks the player which events are due, publishes each
 * one on the frame bus, routes it to the outcomes, moves the bar and then decides on the next
 * tick, stopping at the end.
 */
#include "app/SessionReplay.h"

#include "app/ErrorReport.h"
#include "diag/widgets/ReplayBar.h"
#include "link/FrameBus.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>

TSessionReplay::TSessionReplay(TParts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_bar(new TReplayBar(m_parts.window))
{
    // The player is always given time elapsed on this clock, so its positions never depend on
    // wall-clock time.
    m_clock.start();
    m_timer.setSingleShot(true);
    // Because the timer is single-shot, each tick decides whether a next one comes and when.
    connect(&m_timer, &QTimer::timeout, this, [this] { ErrorReport::guard([this] { tick(); }); });
    connect(m_bar, &TReplayBar::playPauseClicked, this, [this] {
        ErrorReport::guard([this] {
            if (!m_player)
                return;
            if (m_player->paused()) {
                // Pressing play on a finished replay rewinds first, since nothing would be left to
                // deliver.
                if (m_player->finished())
                    seek(0); // from the start again
                play();
            } else {
                pause();
            }
        });
    });
    connect(m_bar, &TReplayBar::speedChosen, this, [this](double s) { ErrorReport::guard([this, s] { setSpeed(s); }); });
    connect(m_bar, &TReplayBar::seekRequested, this,
            [this](qint64 ms) { ErrorReport::guard([this, ms] { seek(ms); }); });
}

TSessionReplay::~TSessionReplay() = default;

QString TSessionReplay::load(const QString& path)
{
    m_contents = TSessionFile::read(path);
    m_bar->setFileName(QFileInfo(path).fileName());
    // On a read error only the bar's notice is set and the error is returned; no player, router or
    // outcomes are built from this file.
    if (!m_contents.error.isEmpty()) {
        m_bar->setNotice(QStringLiteral("Não reproduzível"), m_contents.error);
        return m_contents.error;
    }
    // The player sees only the offsets; tick looks the events up in m_contents by the indices the
    // player returns.
    std::vector<qint64> offsets;
    offsets.reserve(m_contents.events.size());
    for (const TSessionFile::TEvent& e : m_contents.events)
        offsets.push_back(e.offsetMs);
    m_player = std::make_unique<TReplayPlayer>(std::move(offsets));
    m_router = std::make_unique<TReplayRouter>(m_contents.header.link, m_contents.header.framing,
                                               m_contents.header.unit, m_contents.header.echoQuery);
    m_outcomes = std::make_unique<TReplayOutcomes>(m_contents.header.unit);
    m_outcomes->onReadDone = m_parts.readDone;
    m_bar->setRecording(m_contents.header.startMs, m_player->duration());
    // A file that was not read to its end still plays, and the bar notes the line where reading
    // stopped.
    if (!m_contents.ended)
        m_bar->setNotice(QStringLiteral("Lida até a linha %1").arg(m_contents.stopLine), TSessionFile::stopText(m_contents));
    m_bar->setSpeed(m_player->speed());
    return {};
}

qint64 TSessionReplay::position() const
{
    return m_player ? m_player->position(m_clock.elapsed()) : 0;
}

void TSessionReplay::play()
{
    if (!m_player)
        return;
    m_player->play(m_clock.elapsed());
    m_bar->setPlaying(true);
    schedule(true);
}

void TSessionReplay::pause()
{
    if (!m_player)
        return;
    m_player->pause(m_clock.elapsed());
    m_bar->setPlaying(false);
}

void TSessionReplay::setSpeed(double speed)
{
    if (!m_player)
        return;
    m_player->setSpeed(speed, m_clock.elapsed());
    m_bar->setSpeed(m_player->speed());
}

void TSessionReplay::seek(qint64 positionMs)
{
    if (!m_player)
        return;
    m_player->seek(positionMs, m_clock.elapsed());
    // Seeking lets the end be reported again. The notice is cleared only for a complete file, so a
    // damaged file's stop notice stays.
    m_endReported = false;
    if (m_contents.ended)
        m_bar->setNotice({}, {});
    schedule(true);
}

void TSessionReplay::schedule(bool immediately)
{
    // A zero delay runs the next tick from the event loop at once; otherwise ticks come every
    // tickMs.
    m_timer.start(immediately ? 0 : tickMs);
}

void TSessionReplay::tick()
{
    const TReplayPlayer::TStep s = m_player->step(m_clock.elapsed());
    // On a restart the router, the outcomes and the window's link all start over before any event
    // from the new position is delivered.
    if (s.restart) {
        m_router->reset();
        m_outcomes->reset();
        m_parts.restart();
    }
    // The events from first up to, but not including, end are the ones due now.
    for (std::size_t i = s.first; i < s.end; ++i)
        deliver(m_contents.events[i]);
    m_bar->setPosition(position());
    // At the end the player is paused, so the next play rewinds; ended is emitted once for each
    // run to the end, and seek resets that.
    if (m_player->finished()) {
        m_player->pause(m_clock.elapsed());
        m_bar->setPlaying(false);
        m_parts.showTitle(); // the title as the last event leaves it, now
        if (!m_endReported) {
            m_endReported = true;
            // The status bar stays as the technician saw it, unless the file was damaged.
            if (m_contents.ended)
                m_bar->setNotice(QStringLiteral("Fim da gravação"), {});
            else
                m_parts.window->statusBar()->showMessage(QStringLiteral("Reprodução interrompida. ") +
                                                         TSessionFile::stopText(m_contents));
            emit ended();
        }
        return;
    }
    // A full batch means more is due at once (fast-forward, "máx"); else the pace is the clock's.
    if (!m_player->paused() || s.end - s.first == TReplayPlayer::maxBatch)
        schedule(s.end - s.first == TReplayPlayer::maxBatch);
}

void TSessionReplay::deliver(const TSessionFile::TEvent& e)
{
    TFrameEvent event;
    // Offsets become absolute times again from the header's start, so tools see the recorded
    // timestamps.
    event.timeMs = m_contents.header.startMs + e.offsetMs;
    event.kind = e.kind;
    event.framing = m_contents.header.framing;
    event.bytes = e.bytes;
    // Each frame is published before the router turns it into outcomes.
    m_parts.frames.publish(event);
    m_router->route(e, *m_outcomes);
}
