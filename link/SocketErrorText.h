#pragma once
// Why a TCP connection failed or ended, in the user's language. The failures
// a technician meets with a gateway (nobody listening, the gateway closing or
// resetting the connection, no answer, a wrong name, no route) get their own
// words; a rare one keeps the socket's own text.
#include <QAbstractSocket>
#include <QString>

namespace SocketErrorText {
// The reason for the socket's error, in Portuguese; socketText (the socket's
// errorString()) is given back for an error without words of its own.
QString reason(QAbstractSocket::SocketError error, const QString& socketText);
} // namespace SocketErrorText
