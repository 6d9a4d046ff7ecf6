#pragma once
// A line as the registry writes it: "tcp://HOST:PORT" for a gateway, or
// "serial:PORT?baud=19200&parity=N&framing=rtu" for a serial port with its
// line settings (keys: baud, parity N/E/O, data 7/8, stop 1/2, framing
// rtu/ascii; any left out take the usual 19200 8N1 RTU). Either may end in
// timeout=MS, how long a reply may take (1000 ms unless given; a radio link
// or a slow gateway needs more). Parsing is by the characters alone: no host
// name is looked up here.
#include "link/LinkDescription.h"

#include <QString>

#include <optional>

class TLinkAddress {
public:
    // The link the text describes, or nullopt with the reason in English.
    static std::optional<TLinkDescription> parse(const QString& text, QString* error = nullptr);
    // The text of a link, in the one form parse() reads back to the same
    // description: every serial setting written out, in a fixed order.
    static QString text(const TLinkDescription& link);
    // What makes two links the same line (the same gateway, the same serial
    // port): units whose links have one key share one connection.
    static QString lineKey(const TLinkDescription& link);
    // Two links on one line that disagree on how the line is driven (a port
    // at two baud rates): they cannot share it.
    static bool sameSettings(const TLinkDescription& a, const TLinkDescription& b);
};
