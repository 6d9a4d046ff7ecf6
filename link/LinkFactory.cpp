/*
 * Builds the TCP link when the description's transport is TCP and the serial link otherwise, and
 * gives the description's where() text.
 */
#include "link/LinkFactory.h"

#include "config/Endpoint.h"
#include "link/SerialControllerLink.h"
#include "link/TcpControllerLink.h"

QString TLinkDescription::where() const
{
    return isTcp() ? TEndpoint::text(host, port) : serialPort;
}

std::unique_ptr<TControllerLink> TLinkFactory::make(const TLinkDescription& description)
{
    if (description.isTcp())
        return std::make_unique<TTcpControllerLink>(description);
    return std::make_unique<TSerialControllerLink>(description);
}
