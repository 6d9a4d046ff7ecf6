/*
 * Turns each entry into exactly one line and hands it to a sink, which by default writes the line
 * and a newline to standard error and flushes. With journal set, the line starts with the level's
 * number, so a warning becomes "<4>text". Otherwise it starts with the program's name, followed by
 * "error:" or "warning:" for those two levels and by nothing for notice and info.
 */
#include "cli/GatewayLog.h"

#include <cstdio>
#include <cstdlib>

TGatewayLog::TGatewayLog(std::function<void(const QString&)> s, bool journal) : sink(std::move(s)), journal(journal)
{
    if (!sink)
        sink = [](const QString& line) {
            const QByteArray bytes = line.toUtf8() + '\n';
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
            std::fflush(stderr);
        };
}

bool TGatewayLog::runsUnderJournal()
{
    return std::getenv("JOURNAL_STREAM") != nullptr;
}

void TGatewayLog::write(TLevel level, const QString& text) const
{
    // One entry is one line, whatever a unit's name or a broker's message holds.
    QString line = text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    if (journal) {
        sink(QStringLiteral("<%1>").arg(static_cast<int>(level)) + line);
        return;
    }
    switch (level) {
    case TLevel::error: sink(QStringLiteral("r47ctl serve: error: ") + line); break;
    case TLevel::warning: sink(QStringLiteral("r47ctl serve: warning: ") + line); break;
    default: sink(QStringLiteral("r47ctl serve: ") + line); break;
    }
}
