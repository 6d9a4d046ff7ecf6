#pragma once
// What became of the writes of one "Ok" on the parameter page: each ends
// written (acknowledged, or seen in a read-back), not written (refused, or the
// read-back shows the controller without it) or unknown (the link went, or the
// read-back got no answer either). A write that no reply confirms in time is
// not taken as lost: a controller busy storing its block may acknowledge late,
// so the block, the clock or the maintenance data are read back first, and
// only what the controller then shows is told to the user.
#include "link/ControllerLink.h"

#include <QString>
#include <QTime>

#include <cstdint>
#include <span>
#include <vector>

// The blocks a confirmation may need, as bits.
namespace TReadBack {
constexpr std::uint8_t parameters = 1; // 32201.., for the parameter block
constexpr std::uint8_t status = 2;     // 32501.., for the maintenance mark (32506..32509)
constexpr std::uint8_t live = 4;       // 32101.., for the clock (32128, 32129)
} // namespace TReadBack

class TWriteCheck {
public:
    enum class TVerdict { waiting, readBack, written, notWritten, unknown };
    struct TEntry {
        TWritePurpose purpose = TWritePurpose::parameters;
        TVerdict verdict = TVerdict::waiting;
        bool readBackUsed = false; // the verdict came from a read-back, not from the reply
        QString reason;            // why not written, or why unknown
    };

    // A controller's clock read back this close to the PC's counts as set.
    static constexpr int clockToleranceS = 5;
    // Read-backs that got no valid reply before the verdict becomes unknown:
    // the watchdog calls a controller silent after three misses as well.
    static constexpr int maxReadBackMisses = 3;

    // "Ok" was pressed: nothing sent yet.
    void begin(int timeoutMs);
    // The writes as they leave, with what their read-back compares against.
    void sentClock();
    // The hours to the next maintenance (32506) before the mark, and the
    // controller's maintenance interval (32261; 0 when not known).
    void sentMark(std::uint16_t hours, std::uint16_t interval);
    void sentBlock(std::span<const std::uint16_t> words);

    // The link's outcomes.
    void confirmed(TWritePurpose purpose);
    void failed(const TWriteFailure& failure);
    // The link closed: whatever was not settled can no longer be.
    void linkLost();

    // The blocks still to be read back, as TReadBack bits.
    std::uint8_t readBackWanted() const;
    // A read-back got no valid reply; after maxReadBackMisses what waited for
    // it is unknown.
    void readBackMissed();
    // Read-backs as they arrive.
    void parametersRead(std::span<const std::uint16_t> words);
    void statusRead(std::uint16_t hours);
    void liveRead(std::uint16_t reg32128, std::uint16_t reg32129, QTime pcTime);

    // Something was sent and is being followed.
    bool active() const { return m_active; }
    // Every write sent has its verdict.
    bool finished() const;
    bool allWritten() const;
    bool anyReadBack() const;
    const std::vector<TEntry>& entries() const { return m_entries; }
    // The report for the user, one line per write that was not simply acknowledged.
    QString report() const;
    // The check is over (its report taken).
    void clear();

    // What a write's verdict says, for the user.
    static QString text(const TEntry& entry);

private:
    TEntry* find(TWritePurpose purpose);
    void settle(TWritePurpose purpose, TVerdict verdict, const QString& reason = {});
    void sent(TWritePurpose purpose);

    bool m_active = false;
    int m_timeoutMs = 1000;
    int m_readBackMisses = 0;
    std::vector<TEntry> m_entries;
    std::vector<std::uint16_t> m_block;
    std::uint16_t m_hoursBefore = 0;
    std::uint16_t m_interval = 0;
};
