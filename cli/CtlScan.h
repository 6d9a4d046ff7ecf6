#pragma once
// "r47ctl scan": which controllers answer on a line. Runs the fleet's line
// scan on the link the options name, shows its progress on standard error
// when that is a terminal, and lists what answered on standard output (a
// table, or JSON). Ctrl+C ends it cleanly: what was found so far is listed,
// and the exit status says it was interrupted.
#include "cli/CtlError.h"
#include "cli/CtlOptions.h"
#include "fleet/LineScanner.h"

#include <QJsonObject>
#include <QTextStream>

#include <vector>

class TCtlScan {
public:
    // How long a gateway may take to take the connection: a scan's reply
    // time-out is short by design, far shorter than a connection may take.
    static constexpr int connectTimeoutMs = 5000;

    TCtlScan(const TCtlOptions& options, QTextStream& out, QTextStream& err);

    // 0 when a unit answered, 7 when none did; 128 + the signal's number when
    // interrupted; the link's own failure when it would not open or was lost.
    TExitCode run();

    // The units found, one a line under a heading.
    static QString table(const std::vector<TLineScanner::TFound>& found);
    // The scan's result for programs (schema 1).
    static QJsonObject json(const TLineScanner& scanner, const TLinkDescription& line, bool complete);

private:
    void showProgress(int done, int total);
    void clearProgress();

    const TCtlOptions& options;
    QTextStream& out;
    QTextStream& err;
    bool terminal = false; // standard error is a terminal: progress is shown
    bool progressShown = false;
    QString settingText;
    int foundCount = 0;
};
