#include "link/SocketErrorText.h"

QString SocketErrorText::reason(QAbstractSocket::SocketError error, const QString& socketText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("conexão recusada");
    // The socket reports a reset (the gateway restarting, a firewall) as a close.
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("conexão encerrada ou reiniciada pelo outro lado");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("nome ou endereço não encontrado");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("tempo esgotado");
    // No route to the network or to the host, or the network went down.
    case QAbstractSocket::NetworkError: return QStringLiteral("rede ou destino inalcançável");
    default: break;
    }
    return socketText;
}
