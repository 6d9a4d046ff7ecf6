#pragma once
// Builds the whole link a description asks for: a TCP link that owns its
// connection to the gateway, or a serial link that owns its port and Modbus
// master. The link comes closed; open() opens it.
#include "link/ControllerLink.h"
#include "link/LinkDescription.h"

#include <memory>

class TLinkFactory {
public:
    static std::unique_ptr<TControllerLink> make(const TLinkDescription& description);
};
