/*
 * Counts the poll reads that failed in a row and hands each outcome to the reply watchdog,
 * returning the change it reports. missed() throws again any error that is not a missed reply, and
 * throws a longer one once the run reaches the limit. answered() clears the run, so only
 * consecutive misses count toward the limit.
 */
#include "cli/PollFailures.h"

bool TPollFailures::isMissedReply(const TCtlError& error)
{
    switch (error.code()) {
    case TExitCode::noReply:
    case TExitCode::otherUnit:
    case TExitCode::echo:
    case TExitCode::wrongFraming:
    case TExitCode::exception:
    case TExitCode::badReply: return true;
    default: return false;
    }
}

TReplyWatchdog::TChange TPollFailures::missed(const TCtlError& error)
{
    // Any code outside the list above ends the command with the error as it was thrown.
    if (!isMissedReply(error))
        throw error;
    ++inARow;
    // With a limit of 3, the third miss in a row throws "... (3 polls in a row without a valid
    // reply; --max-failures 3)" with the original exit code. A limit of 0 never throws here.
    if (limit > 0 && inARow >= limit)
        throw TCtlError(error.code(), std::string(error.what()) + " (" + std::to_string(inARow) +
                                          (inARow == 1 ? " poll" : " polls") +
                                          " in a row without a valid reply; --max-failures " + std::to_string(limit) +
                                          ")");
    return watchdog.missed();
}

TReplyWatchdog::TChange TPollFailures::answered()
{
    inARow = 0;
    return watchdog.answered();
}

QString TPollFailures::describe(TReplyWatchdog::TChange change, int unit)
{
    switch (change) {
    case TReplyWatchdog::TChange::wentSilent:
        return QStringLiteral("unit %1 is silent: %2 polls in a row without a valid reply; polling on")
            .arg(unit)
            .arg(TReplyWatchdog::limit);
    case TReplyWatchdog::TChange::cameBack: return QStringLiteral("unit %1 answers again").arg(unit);
    case TReplyWatchdog::TChange::none: break;
    }
    return {};
}
