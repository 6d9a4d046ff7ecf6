#pragma once
// The gateway's log: one line per event on standard error. Under systemd
// (JOURNAL_STREAM set) each line starts with its syslog priority, "<4>",
// which journald takes as the entry's level and strips; in a terminal the
// lines start with the program's name and the level in words instead.
#include <QString>

#include <functional>

class TGatewayLog {
public:
    enum class TLevel { error = 3, warning = 4, notice = 5, info = 6 };

    // sink: where a whole line goes (standard error unless given); journal:
    // whether to write priorities.
    explicit TGatewayLog(std::function<void(const QString&)> sink = {}, bool journal = runsUnderJournal());

    static bool runsUnderJournal();

    void write(TLevel level, const QString& text) const;
    void error(const QString& text) const { write(TLevel::error, text); }
    void warning(const QString& text) const { write(TLevel::warning, text); }
    void notice(const QString& text) const { write(TLevel::notice, text); }
    void info(const QString& text) const { write(TLevel::info, text); }

private:
    std::function<void(const QString&)> sink;
    bool journal;
};
