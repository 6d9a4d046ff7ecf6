#pragma once
// How "watch" and "monitor" take a poll read that failed: as the window does,
// a missed reply (silence, a broken, foreign or refused reply) is noted and
// the poll goes on, with the window's reply watchdog saying when the unit
// counts as silent and when it is back. A lost link or a refused password
// still ends the command, and so does a run of missed replies as long as
// --max-failures, for a script that wants to stop.
#include "cli/CtlError.h"
#include "link/ReplyWatchdog.h"

class TPollFailures {
public:
    // maxFailures: polls in a row without a valid reply before giving up; 0 never.
    explicit TPollFailures(int maxFailures) : limit(maxFailures) {}

    // Whether a failed read is a missed reply, to poll on through.
    static bool isMissedReply(const TCtlError& error);

    // A poll read failed: the watchdog's change, or the error thrown again
    // when it is no missed reply or the run of them reached the limit.
    TReplyWatchdog::TChange missed(const TCtlError& error);
    TReplyWatchdog::TChange answered();

    bool silent() const { return watchdog.silent(); }
    // The words of a change for a person ("unit 1 is silent: ..."); empty for none.
    static QString describe(TReplyWatchdog::TChange change, int unit);

private:
    TReplyWatchdog watchdog;
    int limit;
    int inARow = 0;
};
