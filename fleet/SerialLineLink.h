#pragma once
// Between a serial connection's settings (what "Config Conexão" edits) and a
// link description's serial line: the registry's units keep their line as a
// description, the settings dialog and the window's own link as a connection.
#include "link/LinkDescription.h"

class TModbusConnection;

class TSerialLineLink {
public:
    // The connection's port, rate, parity, data and stop bits and framing.
    static TLinkDescription describe(const TModbusConnection& line);
    // The same settings into a connection (the rest of it as it was).
    static void applyTo(const TLinkDescription& link, TModbusConnection& line);
};
