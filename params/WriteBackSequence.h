#pragma once
// The steps "Ok" takes, one per tick of its pacing timer: the clock when its
// box is ticked, then the maintenance mark when its box is ticked, then the
// parameter block, which ends the sequence. The window paces the ticks (by
// default the first 50 ms after "Ok", the next ones 900 ms apart, so each
// optional write has its own 900 ms before the next one leaves; see
// TLinkOptions). With the link closed the clock step is skipped.
class TWriteBackSequence {
public:
    enum class TAction { none, sendClock, sendMark, sendBlock };

    void start() { m_step = 1; }
    void stop() { m_step = 0; }
    bool running() const { return m_step != 0; }

    // The write this tick makes; the sequence ends with the block.
    TAction tick(bool linkOpen, bool clockTicked, bool markTicked);

private:
    int m_step = 0; // 1 clock, 2 mark, 3 block; 0 not running
};
