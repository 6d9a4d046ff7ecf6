#pragma once
// A recorded session played into the window, with no controller attached.
// Recorded events are published on the window's frame bus (with their
// recorded times) and handed to the window as the live link hands in what it
// receives, one outcome per poll read (the router says what the frames
// meant, the outcomes are made from it), so the panel, the LEDs and every
// tool show what the technician saw. The window's own requests go to a link
// that drops them. The replay bar drives play, pause, speed and position.
#include "diag/ReplayControllerLink.h"
#include "diag/ReplayOutcomes.h"
#include "diag/ReplayPlayer.h"
#include "diag/ReplayRouter.h"
#include "diag/SessionFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMainWindow;
class TFrameBus;
class TReplayBar;

class TSessionReplay : public QObject {
    Q_OBJECT
public:
    // Steps of the replay's clock while events are due at the recorded pace;
    // at 100 times that pace one step covers a second of the recording.
    static constexpr int tickMs = 10;

    // What a replay takes from the window: the frame bus its events are
    // published on, the window its bar and its end notice show in, and where
    // the live link hands in its reads' outcomes.
    struct TParts {
        TFrameBus& frames;
        QMainWindow* window;
        // A poll read of the recorded unit ended (see TReplayOutcomes::onReadDone).
        std::function<void(std::uint16_t first, const TLinkOutcome& outcome)> readDone;
        // The recording starts over: the window's link closes and opens again.
        std::function<void()> restart;
        // The title as the last event played leaves it.
        std::function<void()> showTitle;
    };

    explicit TSessionReplay(TParts parts, QObject* parent = nullptr);
    ~TSessionReplay() override;

    // Reads the file and gets the bar ready. Returns an error text for the
    // user when nothing of it can be replayed.
    QString load(const QString& path);
    // Plays from where it stands at the bar's speed.
    void play();
    void pause();
    void setSpeed(double speed);
    void seek(qint64 positionMs);

    TReplayBar* bar() const { return m_bar; }
    TReplayControllerLink& link() { return m_link; }
    const TSessionFile::TContents& contents() const { return m_contents; }
    bool finished() const { return m_player && m_player->finished(); }
    qint64 position() const;

signals:
    // Every event of the file has been played.
    void ended();

private:
    void tick();
    void schedule(bool immediately);
    void deliver(const TSessionFile::TEvent& event);

    TParts m_parts;
    TReplayBar* m_bar;
    TReplayControllerLink m_link;
    TSessionFile::TContents m_contents;
    std::unique_ptr<TReplayPlayer> m_player;
    std::unique_ptr<TReplayRouter> m_router;
    std::unique_ptr<TReplayOutcomes> m_outcomes;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_endReported = false;
};
