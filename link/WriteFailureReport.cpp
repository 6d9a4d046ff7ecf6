/*
 * Gathers one line per failed write, skipping key writes, until take() returns them all as one
 * text; add() returns true only for the first failure since the last take().
 */
#include "link/WriteFailureReport.h"

bool TWriteFailureReport::add(const TWriteFailure& failure, int timeoutMs)
{
    if (failure.purpose == TWritePurpose::key)
        return false;
    m_lines.append(TControllerLink::what(failure.purpose) + QStringLiteral(": ") +
                   TControllerLink::reason(failure, timeoutMs) + u'.');
    const bool starts = !m_pending;
    m_pending = true;
    return starts;
}

QString TWriteFailureReport::take()
{
    m_pending = false;
    const QString text = m_lines.join(u'\n');
    m_lines.clear();
    return text;
}
