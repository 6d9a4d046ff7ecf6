/*
 * Steps whose box is unticked fall through within one tick, so each tick sends at most one write
 * and the block ends the sequence.
 */
#include "params/WriteBackSequence.h"

TWriteBackSequence::TAction TWriteBackSequence::tick(bool linkOpen, bool clockTicked, bool markTicked)
{
    TAction action = TAction::none;
    // A closed link at step 1 sends nothing this tick; the step still moves on to the mark.
    if (m_step == 1 && linkOpen && clockTicked)
        action = TAction::sendClock;
    else if (m_step == 1 && linkOpen)
        m_step = 2;
    if (action == TAction::none && m_step == 2) {
        if (markTicked)
            action = TAction::sendMark;
        else
            m_step = 3;
    }
    if (action == TAction::none && m_step == 3) {
        m_step = 0;
        return TAction::sendBlock;
    }
    if (m_step != 0)
        ++m_step;
    return action;
}
