/*
 * Maps wall time to a position in the recording and hands out the recorded events due by then. The
 * position is kept as an anchor pair (the position at a wall time) that pause, setSpeed and seek
 * reset, so only wall time after the anchor is scaled by the current speed. step advances m_next
 * through the sorted offsets up to a limit set by a seek target, a pause or the speed. A backward
 * seek raises a restart flag that the next step hands out once, then replays from event 0 up to
 * the target.
 */
#include "diag/ReplayPlayer.h"

#include <algorithm>

TReplayPlayer::TReplayPlayer(std::vector<qint64> offsetsMs) : m_offsets(std::move(offsetsMs)) {}

qint64 TReplayPlayer::position(qint64 nowMs) const
{
    // The seek target wins, then anchor plus scaled elapsed time while playing: anchor 1000 at
    // wall 5000, speed 2, wall 5500 gives 2000. At maxSpeed wall time does not pace the replay, so
    // the position is the last handed-out event's time.
    qint64 pos = m_anchorPos;
    if (m_target >= 0)
        pos = m_target;
    else if (!m_paused && m_speed != maxSpeed)
        pos = m_anchorPos + static_cast<qint64>(static_cast<double>(nowMs - m_anchorNow) * m_speed);
    else if (!m_paused && m_next > 0)
        pos = m_offsets[m_next - 1];
    return std::min(pos, duration());
}

void TReplayPlayer::anchor(qint64 nowMs)
{
    // Fixes the position reached under the old settings before the caller changes pause or speed,
    // so time already elapsed is not recounted at the new speed.
    m_anchorPos = position(nowMs);
    m_anchorNow = nowMs;
}

void TReplayPlayer::play(qint64 nowMs)
{
    if (!m_paused)
        return;
    // Resumes from m_anchorPos; only the wall anchor moves, so the time spent paused is not
    // counted.
    m_anchorNow = nowMs;
    m_paused = false;
}

void TReplayPlayer::pause(qint64 nowMs)
{
    if (m_paused)
        return;
    anchor(nowMs);
    m_paused = true;
}

void TReplayPlayer::setSpeed(double speed, qint64 nowMs)
{
    anchor(nowMs);
    m_speed = speed > 0 ? speed : maxSpeed;
}

void TReplayPlayer::seek(qint64 positionMs, qint64 nowMs)
{
    positionMs = std::clamp<qint64>(positionMs, 0, duration());
    // Events up to the target: those already handed out stay handed out when
    // the target lies ahead; one behind them means starting over.
    const std::size_t due = static_cast<std::size_t>(
        std::upper_bound(m_offsets.begin(), m_offsets.end(), positionMs) - m_offsets.begin());
    // Offsets 0, 100, 200 all handed out (m_next 3), seek to 150: due is 2 < 3, so the window must
    // start over.
    if (due < m_next) {
        m_restart = true;
        m_next = 0;
    }
    m_target = positionMs;
    m_anchorPos = positionMs;
    m_anchorNow = nowMs;
}

TReplayPlayer::TStep TReplayPlayer::step(qint64 nowMs)
{
    TStep s;
    s.restart = m_restart;
    m_restart = false;
    s.first = m_next;
    qint64 limit;
    if (m_target >= 0)
        limit = m_target; // fast-forwarding to a seek's target, paused or not
    else if (m_paused)
        limit = -1;
    else if (m_speed == maxSpeed)
        limit = duration();
    else
        limit = position(nowMs);
    std::size_t end = m_next;
    // At maxSpeed the limit is the whole recording, so the batch cap is what spreads it over
    // several steps.
    while (end < m_offsets.size() && end - m_next < maxBatch && m_offsets[end] <= limit)
        ++end;
    m_next = end;
    s.end = end;
    // The target is kept while the batch cap stops short of it, so later steps go on
    // fast-forwarding; once no event before the target remains, play resumes from the target
    // (m_anchorPos set by seek) at the current wall time.
    if (m_target >= 0 && (end >= m_offsets.size() || m_offsets[end] > m_target)) {
        // Arrived: the replay goes on from the target at its pace.
        m_target = -1;
        m_anchorNow = nowMs;
    }
    return s;
}
