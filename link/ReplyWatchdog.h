#pragma once
#include <QDateTime>
#include <QString>

#include <cstdint>

// Notices a controller that stopped answering while its link stays open: a
// serial line whose far end went quiet, a gateway that keeps the connection
// but passes nothing. Poll requests keep going out whatever it says, so a
// controller that comes back is picked up by the next valid reply. Plain
// counting, on every poll result; a healthy poll costs one reset of a counter.
// After a time-out the links hold the line quiet for a late reply, so misses
// come further apart: a miss long enough after the last valid reply (or the
// opening) makes the values old too. The times are the events' own, so a
// replay comes to the same verdict at the same event.
class TReplyWatchdog {
public:
    // Poll requests in a row without a valid reply before the values count as old.
    static constexpr int limit = 3;

    enum class TChange { none, wentSilent, cameBack };

    // A miss this long after the last valid reply (or the opening) makes the
    // values old whatever the count; 0: the count alone decides.
    void setSilentAfterMs(qint64 ms) { silentAfterMs = ms; }
    // As long as 'limit' polls and a time-out: what three misses in a row
    // take on a line that is not held.
    static qint64 silentAfterFor(int pollIntervalMs, int replyTimeoutMs)
    {
        return static_cast<qint64>(limit) * pollIntervalMs + replyTimeoutMs;
    }

    // The link opened: nothing is owed yet.
    void reset(qint64 nowMs = 0)
    {
        misses = 0;
        silent_ = false;
        exception_ = 0;
        sinceMs = nowMs;
    }
    // One poll request got no valid reply: a time-out, a late, broken or
    // foreign reply (0), or an exception (its code).
    TChange missed(std::uint8_t exceptionCode = 0, qint64 nowMs = 0)
    {
        exception_ = exceptionCode;
        if (misses < limit)
            ++misses;
        if (sinceMs <= 0)
            sinceMs = nowMs; // an opening of unknown time (a replay's first event) counts from here
        const bool tooLong = silentAfterMs > 0 && nowMs - sinceMs >= silentAfterMs;
        return misses >= limit || tooLong ? goSilent() : TChange::none;
    }
    // The link itself counted the failures (the serial client's own limit:
    // time-outs and broken replies).
    TChange markSilent()
    {
        exception_ = 0;
        return goSilent();
    }
    // A valid poll reply arrived.
    TChange answered(qint64 nowMs = 0)
    {
        misses = 0;
        sinceMs = nowMs;
        if (!silent_)
            return TChange::none;
        silent_ = false;
        return TChange::cameBack;
    }

    bool silent() const { return silent_; }
    // The values are old because the controller answers the poll with this
    // exception (the last miss); 0 when it does not answer at all.
    std::uint8_t refusedWith() const { return silent_ ? exception_ : 0; }

    // What the status bar says while the values are old: the time of the last
    // valid reply, or that none came since the link opened (an invalid time);
    // a controller that answers with an exception is said to refuse.
    static QString oldValuesMessage(const QDateTime& lastValidReply, std::uint8_t exceptionCode = 0)
    {
        if (exceptionCode != 0) {
            const QString code = QStringLiteral("%1").arg(exceptionCode, 2, 10, QLatin1Char('0'));
            return lastValidReply.isValid()
                       ? QStringLiteral("O controlador recusa a leitura (exceção %1); valores de %2.")
                             .arg(code, lastValidReply.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")))
                       : QStringLiteral("O controlador recusa a leitura (exceção %1) desde a conexão.").arg(code);
        }
        return lastValidReply.isValid()
                   ? QStringLiteral("Sem resposta do controlador; valores de %1.")
                         .arg(lastValidReply.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")))
                   : QStringLiteral("Sem resposta válida do controlador desde a conexão.");
    }
    int missedInARow() const { return misses; }

private:
    TChange goSilent()
    {
        misses = limit;
        if (silent_)
            return TChange::none;
        silent_ = true;
        return TChange::wentSilent;
    }

    int misses = 0;
    bool silent_ = false;
    std::uint8_t exception_ = 0;
    qint64 silentAfterMs = 0;
    qint64 sinceMs = 0;
};
