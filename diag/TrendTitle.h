#pragma once
// The title the trends' picture carries, so a PNG passed on says what it shows
// without the window beside it: the controller (its model and where the window
// reached it) and the date and time span of the samples drawn.
#include <QString>
#include <QTimeZone>

class TTrendTitle {
public:
    // "R47 PMO, porta /dev/ttyUSB0, endereço 1".
    static QString controller(const QString& model, const QString& link, int unit);
    // "Tendências – R47 PMO, porta COM1, endereço 1 – 02/03/2026, 14:00:05 a 14:15:00 (14 min 55 s)".
    // A span over midnight gives both dates; no samples, no span.
    static QString text(const QString& controller, qint64 fromMs, qint64 toMs, bool anySamples,
                        const QTimeZone& zone = QTimeZone::systemTimeZone());
    // "45 s", "14 min 55 s", "1 h 05 min".
    static QString duration(qint64 ms);
};
