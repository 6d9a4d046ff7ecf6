/*
 * Builds the strings of the trend picture's title: the controller line, a rounded duration, and
 * the full title that joins them with the sample span shown in a given time zone.
 */
#include "diag/TrendTitle.h"

#include <QDateTime>

QString TTrendTitle::controller(const QString& model, const QString& link, int unit)
{
    return QStringLiteral("%1, %2, endereço %3").arg(model, link).arg(unit);
}

QString TTrendTitle::duration(qint64 ms)
{
    // Rounds to the nearest second: 1499 ms gives 1 s and 1500 ms gives 2 s.
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    // Whole minutes drop the seconds: 120 s gives "2 min" and 125 s gives "2 min 05 s".
    if (seconds < 3600)
        return seconds % 60 == 0 ? QStringLiteral("%1 min").arg(seconds / 60)
                                 : QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // From an hour on, the time rounds to the nearest minute: 3629 s gives "1 h 00 min" and 3630 s
    // gives "1 h 01 min".
    const qint64 minutes = (seconds + 30) / 60;
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString TTrendTitle::text(const QString& controller, qint64 fromMs, qint64 toMs, bool anySamples, const QTimeZone& zone)
{
    const QString head = QStringLiteral("Tendências – ") + controller;
    if (!anySamples)
        return head + QStringLiteral(" – sem amostras");
    // Converting in zone makes the same-date test use that zone's midnight.
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(fromMs, zone);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(toMs, zone);
    const QString date = QStringLiteral("dd/MM/yyyy");
    const QString time = QStringLiteral("HH:mm:ss");
    const QString span = from.date() == to.date()
        ? QStringLiteral("%1, %2 a %3").arg(from.toString(date), from.toString(time), to.toString(time))
        : QStringLiteral("%1 %2 a %3 %4")
              .arg(from.toString(date), from.toString(time), to.toString(date), to.toString(time));
    return head + QStringLiteral(" – ") + span + QStringLiteral(" (") + duration(toMs - fromMs) + u')';
}
