#pragma once
#include <QDateTime>
#include <QString>

#include <cstdint>

// Notices a controller that stopped answering while its link stays open: a
// serial line whose far end went quiet, a gateway that keeps the connection
// but passes nothing. Poll requests keep going out whatever it says, so a
// controller that comes back is picked up by the next valid reply. Plain
// counting, on every poll result; a healthy poll costs one reset of a counter.
class TReplyWatchdog {
public:
    // Poll requests in a row without a valid reply before the values count as old.
    static constexpr int limit = 3;

    enum class TChange { none, wentSilent, cameBack };

    // The link opened: nothing is owed yet.
    void reset()
    {
        misses = 0;
        silent_ = false;
    }
    // One poll request got no valid reply (time-out, broken, foreign or refused reply).
    TChange missed()
    {
        if (misses < limit)
            ++misses;
        return misses >= limit ? markSilent() : TChange::none;
    }
    // The link itself counted the failures (the serial client's own limit).
    TChange markSilent()
    {
        misses = limit;
        if (silent_)
            return TChange::none;
        silent_ = true;
        return TChange::wentSilent;
    }
    // A valid poll reply arrived.
    TChange answered()
    {
        misses = 0;
        if (!silent_)
            return TChange::none;
        silent_ = false;
        return TChange::cameBack;
    }

    bool silent() const { return silent_; }

    // What the status bar says while the values are old: the time of the last
    // valid reply, or that none came since the link opened (an invalid time).
    static QString oldValuesMessage(const QDateTime& lastValidReply)
    {
        return lastValidReply.isValid()
                   ? QStringLiteral("Sem resposta do controlador; valores de %1.")
                         .arg(lastValidReply.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")))
                   : QStringLiteral("Sem resposta válida do controlador desde a conexão.");
    }
    int missedInARow() const { return misses; }

private:
    int misses = 0;
    bool silent_ = false;
};
