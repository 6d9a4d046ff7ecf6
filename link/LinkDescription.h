#pragma once
// Everything a link is built from: which transport, where it goes (the
// gateway's address, or the serial port with its line settings and framing),
// the unit the requests without one go to, and how long a reply may take. The
// window, r47ctl and the gateway service each describe their links this way
// and let TLinkFactory build them, so no front end opens a transport itself.
#include "modbus/ModbusTypes.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>

struct TLinkDescription {
    enum class TTransport : std::uint8_t { serial, tcp };

    TTransport transport = TTransport::tcp;

    // TCP: the gateway (an address or a host name; IPv6 without brackets).
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 5905;
    // How long the gateway may take to accept the connection.
    int connectTimeoutMs = 15000;

    // Serial: the port as the user names it ("COM1", "ttyUSB0", "/dev/pts/3")
    // and the line.
    QString serialPort;
    std::uint32_t baud = 19200;
    TParityScheme parity = psNone;
    TStopBits stopBits = sb1;
    TDataBits dataBits = db8;
    TFlowControl flowControl = fcNone;
    TTransmissionMode framing = tmRTU;
    bool strictFrameEnd = false;
    bool echoQueryBeforeReply = false;
    // Attempts per request on the serial line (the master retries a silent unit).
    std::uint32_t maxRetries = 1;
    // Milliseconds the serial line stays quiet after a time-out before the
    // next request leaves, so that a late reply is heard as late; -1: three
    // reply time-outs, the usual. A scan sets 0 (each request goes to another
    // unit, so a late reply shows as that unit's). The gateway link keeps its
    // quiet per unit and needs no such setting.
    int lateReplyWindowMs = -1;

    // The unit the requests without one go to.
    std::uint8_t unit = 1;
    // How long a request waits for its reply.
    int replyTimeoutMs = 1000;

    bool isTcp() const { return transport == TTransport::tcp; }
    // Where the link goes, for messages and logs: "127.0.0.1:5905", "[::1]:502" or the port's name.
    QString where() const;
};
