#include "link/ControllerLink.h"

QString TControllerLink::reason(const TWriteFailure& failure, int timeoutMs)
{
    if (failure.exceptionCode == 0)
        return QStringLiteral("sem resposta válida do controlador em %1 ms").arg(timeoutMs);
    static const char* const names[] = {"", "função inválida", "endereço inválido", "valor inválido",
                                        "falha no controlador", "reconhecida, ainda em execução",
                                        "controlador ocupado"};
    const QString code = QStringLiteral("%1").arg(failure.exceptionCode, 2, 10, QLatin1Char('0'));
    return failure.exceptionCode < std::size(names)
               ? QStringLiteral("o controlador recusou a escrita (exceção %1: %2)")
                     .arg(code, QString::fromUtf8(names[failure.exceptionCode]))
               : QStringLiteral("o controlador recusou a escrita (exceção %1)").arg(code);
}

QString TControllerLink::what(TWritePurpose purpose)
{
    switch (purpose) {
    case TWritePurpose::parameters:
        return QStringLiteral("Os parâmetros não foram gravados no controlador");
    case TWritePurpose::clock:
        return QStringLiteral("O relógio do controlador não foi acertado");
    case TWritePurpose::maintenance:
        return QStringLiteral("A próxima manutenção não foi marcada no controlador");
    case TWritePurpose::key:
        break;
    }
    return QStringLiteral("A tecla não chegou ao controlador");
}
