/*
 * Checks a registered unit in order: the link text must parse, the address must lie in 1..247, and
 * the transport must match the window's. refuse() puts the first failure into error, prefixed with
 * the unit's name. When error is null, only the nullopt tells of the refusal.
 */
#include "fleet/ChosenUnit.h"

#include "fleet/LinkAddress.h"

std::optional<TChosenUnit> TChosenUnit::choose(const TRegistryUnit& unit, TLinkDescription::TTransport transport,
                                               QString* error)
{
    auto refuse = [&](const QString& why) -> std::optional<TChosenUnit> {
        if (error)
            *error = QStringLiteral("Unidade \"%1\": %2").arg(unit.name, why);
        return std::nullopt;
    };
    QString why;
    const std::optional<TLinkDescription> link = TLinkAddress::parse(unit.link, &why);
    if (!link)
        return refuse(QStringLiteral("conexão inválida: %1").arg(why));
    // Runs after the parse, so a bad link text is reported ahead of a bad address.
    if (unit.unit < 1 || unit.unit > 247)
        return refuse(QStringLiteral("endereço %1 fora de 1..247").arg(unit.unit));
    if (link->transport != transport)
        return refuse(transport == TLinkDescription::TTransport::tcp
                          ? QStringLiteral("está numa porta serial, e esta janela foi aberta para um gateway TCP.")
                          : QStringLiteral("está num gateway TCP, e esta janela foi aberta para a porta serial."));
    TChosenUnit chosen;
    chosen.name = unit.name;
    chosen.link = *link;
    // The registry's address replaces any unit the parsed link text carried.
    chosen.link.unit = unit.unit;
    return chosen;
}
