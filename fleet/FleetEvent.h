#pragma once
// Something the operator is told of: a unit entered or left its alarm, went
// silent or answered again. Goes to the notifier and to the alarm log.
#include <QDateTime>
#include <QString>

#include <cstdint>

struct TFleetEvent {
    enum class TKind : std::uint8_t { alarmRaised, alarmCleared, wentSilent, cameBack };

    QDateTime time;
    QString unit;      // the unit's name
    TKind kind = TKind::alarmRaised;
    QString stateText; // the controller's state line then (the alarm's text)

    // The event in the user's words.
    static QString kindText(TKind kind)
    {
        switch (kind) {
        case TKind::alarmRaised: return QStringLiteral("Em alarme");
        case TKind::alarmCleared: return QStringLiteral("Alarme encerrado");
        case TKind::wentSilent: return QStringLiteral("Sem resposta");
        case TKind::cameBack: return QStringLiteral("Respondendo novamente");
        }
        return {};
    }
    QString kindText() const { return kindText(kind); }
    bool operator==(const TFleetEvent&) const = default;
};
