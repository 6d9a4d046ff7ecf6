#pragma once
// Collects the writes the controller did not take, so that failures arriving
// together are told in one message. A key that did not arrive shows on the
// panel itself; only the parameter page's writes are reported.
#include "link/ControllerLink.h"

#include <QStringList>

class TWriteFailureReport {
public:
    // True when this failure starts a new report, which the caller then shows
    // later with take().
    bool add(const TWriteFailure& failure, int timeoutMs);
    // The text of everything collected since the last take(); empty when nothing was.
    QString take();

private:
    QStringList m_lines;
    bool m_pending = false;
};
