/*
 * Builds TLinkRequest values and gives every TControllerLink the behaviour that does not depend on
 * its transport. The three factories each fill one request. send() checks the request's unit
 * against ownUnit() and routes it to the matching virtual call, so a link that serves one unit
 * only needs those calls. describe, reason, what and stateName turn outcomes, failures, purposes
 * and states into text for logs and the user. changeState and fail keep m_state and m_failure, and
 * fail stores the failure before the state moves.
 */
#include "link/ControllerLink.h"

#include <algorithm>
#include <stdexcept>
#include <string>

TLinkRequest TLinkRequest::read(std::uint8_t unit, std::uint16_t first, std::uint16_t count)
{
    TLinkRequest r;
    r.kind = TKind::read;
    r.unit = unit;
    r.first = first;
    r.count = count;
    return r;
}

TLinkRequest TLinkRequest::writeSingle(std::uint8_t unit, std::uint16_t reg, std::uint16_t value,
                                       TWritePurpose purpose)
{
    TLinkRequest r;
    r.kind = TKind::writeSingle;
    r.unit = unit;
    r.first = reg;
    r.count = 1;
    r.values = {value};
    r.purpose = purpose;
    return r;
}

TLinkRequest TLinkRequest::writeMultiple(std::uint8_t unit, std::uint16_t first, std::span<const std::uint16_t> values,
                                         TWritePurpose purpose)
{
    TLinkRequest r;
    r.kind = TKind::writeMultiple;
    r.unit = unit;
    r.first = first;
    // The count is capped at 0xFFFF so a longer span cannot wrap the 16-bit field; values still
    // keeps every element, e.g. 70000 values give count 65535.
    r.count = static_cast<std::uint16_t>(std::min<std::size_t>(values.size(), 0xFFFF));
    r.values.assign(values.begin(), values.end());
    r.purpose = purpose;
    return r;
}

void TControllerLink::send(const TLinkRequest& request)
{
    // Any other unit throws std::invalid_argument naming both, e.g. own unit 1 and request unit 3
    // give "this link serves unit 1 only, not unit 3".
    if (request.unit != ownUnit())
        throw std::invalid_argument("this link serves unit " + std::to_string(ownUnit()) + " only, not unit " +
                                    std::to_string(request.unit));
    switch (request.kind) {
    case TLinkRequest::TKind::read: readHoldingRegisters(request.first, request.count); return;
    case TLinkRequest::TKind::writeSingle:
        // An empty values vector writes 0 instead of calling front() on it; a request built by
        // writeSingle() always holds one value.
        writeSingleRegister(request.first, request.values.empty() ? std::uint16_t{0} : request.values.front(),
                            request.purpose);
        return;
    case TLinkRequest::TKind::writeMultiple: writeMultipleRegisters(request.first, request.values, request.purpose); return;
    }
}

QString TControllerLink::describe(const TLinkOutcome& outcome)
{
    switch (outcome.kind) {
    case TLinkOutcome::TKind::answered: return QStringLiteral("answered");
    case TLinkOutcome::TKind::exception:
        // The code is padded to two digits, e.g. 2 gives "exception 02".
        return QStringLiteral("exception %1").arg(outcome.exceptionCode, 2, 10, QLatin1Char('0'));
    case TLinkOutcome::TKind::timeout: return QStringLiteral("timeout");
    case TLinkOutcome::TKind::foreign: return QStringLiteral("foreign unit %1").arg(outcome.heardUnit);
    case TLinkOutcome::TKind::invalid: return QStringLiteral("invalid");
    case TLinkOutcome::TKind::notSent: return QStringLiteral("not sent");
    }
    // Reached only for a kind outside the named enumerators, since every named case returns.
    return QStringLiteral("?");
}

QString TControllerLink::reason(const TWriteFailure& failure, int timeoutMs)
{
    // Code 0 stands for no valid reply in time, so the text gives the timeout instead of an
    // exception.
    if (failure.exceptionCode == 0)
        return QStringLiteral("sem resposta válida do controlador em %1 ms").arg(timeoutMs);
    static const char* const names[] = {"", "função inválida", "endereço inválido", "valor inválido",
                                        "falha no controlador", "reconhecida, ainda em execução",
                                        "controlador ocupado"};
    const QString code = QStringLiteral("%1").arg(failure.exceptionCode, 2, 10, QLatin1Char('0'));
    // names is indexed by the exception code, so codes 1 to 6 get a name, e.g. 2 gives "(exceção
    // 02: endereço inválido)"; code 11 lies past the 7-entry table and only the padded number is
    // shown.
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
        // The key purpose, and any value outside the enum, falls through to the final return.
        break;
    }
    return QStringLiteral("A tecla não chegou ao controlador");
}

QString TControllerLink::stateName(TLinkOpenState state)
{
    switch (state) {
    case TLinkOpenState::closed: return QStringLiteral("closed");
    case TLinkOpenState::opening: return QStringLiteral("opening");
    case TLinkOpenState::open: return QStringLiteral("open");
    case TLinkOpenState::closing: return QStringLiteral("closing");
    case TLinkOpenState::failed: return QStringLiteral("failed");
    }
    return {};
}

void TControllerLink::changeState(TLinkOpenState state)
{
    // An unchanged state returns early, so onStateChanged fires only on a real change.
    if (state == m_state)
        return;
    m_state = state;
    if (onStateChanged)
        onStateChanged(state);
}

void TControllerLink::fail(const TLinkFailure& failure)
{
    // The failure is stored before changeState so a listener that reads failure() sees it; if the
    // link is already failed, the failure is replaced but no notification follows.
    m_failure = failure;
    changeState(TLinkOpenState::failed);
}
