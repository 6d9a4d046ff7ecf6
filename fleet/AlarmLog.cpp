/*
 * Keeps a bounded queue of fleet events and writes it as CSV. add() appends and trims from the
 * front, and csv() writes the header and then one row per event, each field through csvField().
 * save() passes the UTF-8 bytes, behind a byte-order mark, to TAtomicFile.
 */
#include "fleet/AlarmLog.h"

#include <cstdlib>

void TAlarmLog::add(const TFleetEvent& event)
{
    m_events.push_back(event);
    while (m_events.size() > maxEvents)
        m_events.pop_front();
}

QString TAlarmLog::csvField(const QString& text)
{
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!quote)
        return text;
    QString out = text;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString TAlarmLog::timeText(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    const QDateTime local = time.toLocalTime();
    // offsetFromUtc() is in seconds and minutes is taken from its absolute value, so the sign
    // comes from offset itself: -10800 gives 180 minutes and is written "-03:00".
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString TAlarmLog::csv() const
{
    static const QString endOfLine = QStringLiteral("\r\n");
    QString out = QStringLiteral("Hora,Unidade,Evento,Estado") + endOfLine;
    for (const TFleetEvent& e : m_events)
        out += csvField(timeText(e.time)) + u',' + csvField(e.unit) + u',' + csvField(e.kindText()) + u',' +
               csvField(e.stateText) + endOfLine;
    return out;
}

TAtomicFile::TError TAlarmLog::save(const QString& path) const
{
    return TAtomicFile::save(path, QByteArrayLiteral("\xEF\xBB\xBF") + csv().toUtf8());
}
