#pragma once
// The clock of a replay: which recorded events are due at a given moment,
// at a chosen speed, with pause and seeking. Plain arithmetic on times the
// caller hands in (a real clock in the window, explicit steps in tests).
// Seeking backwards cannot undo what the window has already been shown, so it
// asks the caller to start the window over and fast-forwards from the first
// event; seeking forwards just makes the events up to the new position due.
#include <QtGlobal>

#include <cstddef>
#include <vector>

class TReplayPlayer {
public:
    // "As fast as the window takes it": events leave in batches, one per step.
    static constexpr double maxSpeed = 0;
    // Events handed out by one step at most, so the window keeps answering
    // while a long recording is fast-forwarded.
    static constexpr std::size_t maxBatch = 500;

    // The events' times since the start of the recording, in order.
    explicit TReplayPlayer(std::vector<qint64> offsetsMs);

    struct TStep {
        bool restart = false;  // start the window over before taking the events
        std::size_t first = 0; // events [first, end) are due now
        std::size_t end = 0;
    };

    // Starts (or resumes) playing at wall time 'nowMs'.
    void play(qint64 nowMs);
    void pause(qint64 nowMs);
    bool paused() const { return m_paused; }
    // 1, 2, 5... times the recorded pace, or maxSpeed.
    void setSpeed(double speed, qint64 nowMs);
    double speed() const { return m_speed; }
    // Moves to 'positionMs' of the recording.
    void seek(qint64 positionMs, qint64 nowMs);

    // The events due at 'nowMs'; the position moves on.
    TStep step(qint64 nowMs);

    // Where the replay stands in the recording, in recorded milliseconds.
    qint64 position(qint64 nowMs) const;
    qint64 duration() const { return m_offsets.empty() ? 0 : m_offsets.back(); }
    std::size_t delivered() const { return m_next; }
    bool finished() const { return m_next >= m_offsets.size(); }

private:
    void anchor(qint64 nowMs);

    std::vector<qint64> m_offsets;
    double m_speed = 1;
    bool m_paused = true;
    bool m_restart = false;
    std::size_t m_next = 0;     // the first event not handed out yet
    qint64 m_anchorPos = 0;     // the position at m_anchorNow
    qint64 m_anchorNow = 0;
    qint64 m_target = -1;       // a seek's position, while fast-forwarding to it
};
