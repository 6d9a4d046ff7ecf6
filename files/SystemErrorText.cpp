/*
 * Turns an errno into a Portuguese reason. Common codes get fixed words, and related codes share
 * them: EACCES with EPERM, EMFILE with ENFILE, ENODEV with ENXIO, EHOSTUNREACH with ENETUNREACH.
 * Any other nonzero code falls back to the system's text.
 */
#include "files/SystemErrorText.h"

#include <cerrno>
#include <cstring>

QString SystemErrorText::reason(int errnum)
{
    switch (errnum) {
    case ENOSPC: return QStringLiteral("disco cheio");
    case EDQUOT: return QStringLiteral("cota de disco esgotada");
    case ENOENT: return QStringLiteral("arquivo ou pasta inexistente");
    case EACCES:
    case EPERM: return QStringLiteral("permissão negada");
    case EROFS: return QStringLiteral("sistema de arquivos somente leitura");
    case EISDIR: return QStringLiteral("é uma pasta");
    case ENOTDIR: return QStringLiteral("um componente do caminho não é uma pasta");
    case ENAMETOOLONG: return QStringLiteral("nome longo demais");
    case EIO: return QStringLiteral("erro de entrada e saída no dispositivo");
    case EFBIG: return QStringLiteral("arquivo grande demais");
    case EMFILE:
    case ENFILE: return QStringLiteral("arquivos abertos demais");
    case EBUSY: return QStringLiteral("dispositivo ocupado");
    case ENODEV:
    case ENXIO: return QStringLiteral("dispositivo inexistente");
    case ECONNREFUSED: return QStringLiteral("conexão recusada");
    case ECONNRESET: return QStringLiteral("conexão reiniciada pelo outro lado");
    case EPIPE: return QStringLiteral("conexão encerrada pelo outro lado");
    case ETIMEDOUT: return QStringLiteral("tempo esgotado");
    case EHOSTUNREACH:
    case ENETUNREACH: return QStringLiteral("destino inalcançável");
    default: break;
    }
    // 0 names no failed call, so it gets fixed words rather than the system's text.
    if (errnum == 0)
        return QStringLiteral("erro desconhecido");
    // strerror gives its text in the local 8-bit encoding, so it is decoded from that encoding.
    return QString::fromLocal8Bit(std::strerror(errnum));
}
