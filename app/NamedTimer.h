#pragma once
// The window's timers carry the names they have in the controller's own
// program (Timer2, Timer3...), so tests and tools can find them by name.
#include <QString>
#include <QTimer>

inline QTimer* makeNamedTimer(QObject* owner, const char* name, int intervalMs)
{
    auto* t = new QTimer(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(intervalMs);
    return t;
}
