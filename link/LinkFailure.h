#pragma once
// A link that would not open or that the other end closed, as the window saw
// it: for the link diagnostics, which say what to check.
#include <QString>

#include <cstdint>

struct TLinkFailure {
    enum class TKind : std::uint8_t {
        portOpen,       // the serial port would not open: 'systemError' says why
        connectRefused, // nothing listens at the gateway's address and port
        connectTimeout, // the gateway did not accept the connection in time
        connectFailed,  // another failure to connect (no route, no network...)
        peerClosed,     // the gateway closed an open connection
    };
    TKind kind = TKind::portOpen;
    QString where;       // the port's device, or host:port
    int systemError = 0; // errno of a port that would not open
    QString detail;      // the system's or the socket's own words, for the window
    // The system's or the socket's own message as it gave it (English), and
    // for a port, what the serial layer made of it: for r47ctl and logs.
    QString systemText;
};
