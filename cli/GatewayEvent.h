#pragma once
// Something that happened to a unit, as the gateway tells it on
// <prefix>/<unit>/event: it entered or left alarm, went silent or came back.
#include <QDateTime>
#include <QString>

struct TGatewayEvent {
    enum class TKind { alarmEntered, alarmCleared, silent, back };

    QDateTime time;
    QString slug;
    QString unitName;
    TKind kind = TKind::alarmEntered;
    QString stateText; // the controller's state in words when it happened

    // "alarmEntered", "alarmCleared", "silent", "back": the payload's words.
    static const char* kindName(TKind kind)
    {
        switch (kind) {
        case TKind::alarmEntered: return "alarmEntered";
        case TKind::alarmCleared: return "alarmCleared";
        case TKind::silent: return "silent";
        case TKind::back: return "back";
        }
        return "unknown";
    }
};
