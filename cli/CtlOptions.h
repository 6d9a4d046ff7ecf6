#pragma once
// The command line of r47ctl: the link, the unit, the command and its
// arguments. Passwords never come from here (other users see a process's
// arguments); --password-file names a file that holds them.
#include "link/LinkDescription.h"

#include <QString>
#include <QStringList>

#include <cstdint>

struct TCtlOptions {
    enum class TLinkKind { none, tcp, serial };

    // The gateway's port when --tcp names none, as in the window.
    static constexpr quint16 defaultTcpPort = 5905;
    // scan: the reply time-out unless --timeout gives one. A controller
    // answers the five words asked within a few tens of milliseconds at 9600
    // baud; 247 addresses then take under half a minute per line setting.
    static constexpr int scanTimeoutMs = 100;
    // serve --metrics: the port when only an address is given.
    static constexpr quint16 defaultMetricsPort = 9547;

    TLinkKind link = TLinkKind::none;
    QString host;
    quint16 tcpPort = defaultTcpPort;
    QString serialPort;
    std::uint32_t baud = 19200;
    char parity = 'N';
    int stopBits = 1;
    int dataBits = 8; // 7 only with ASCII framing: an RTU frame needs all eight
    bool ascii = false;
    std::uint8_t unit = 1;
    int timeoutMs = 1000;
    QString passwordFile;

    QStringList command; // the command and its words: "status", "params set FILE"...
    bool json = false;
    bool dryRun = false;
    bool yes = false;
    int page = 1;
    int count = -1;      // monitor: polls to make, -1 without end
    int maxFailures = 0; // watch, monitor: polls in a row without a valid reply before giving up; 0 never
    QString logFile;
    int firstUnit = 1;   // scan: the addresses tried
    int lastUnit = 247;
    bool allSettings = false; // scan: the usual baud rates, parities and framings too

    // serve: the fleet gateway.
    QString fleetFile;
    QString mqttUrl;           // empty: no MQTT
    QString mqttCaFile;
    QString mqttPasswordFile;
    QString mqttPrefix = QStringLiteral("r47");
    bool haDiscovery = false;
    bool allowKeys = false;
    bool metrics = false;
    QString metricsHost = QStringLiteral("127.0.0.1");
    quint16 metricsPort = defaultMetricsPort;

    bool help = false;
    bool version = false;

    // Throws TCtlError(usage) with the reason.
    static TCtlOptions parse(const QStringList& arguments);
    static QString usage();
    // The link these options name, for the link factory: one attempt per
    // request (a script decides itself whether to try again), and the reply
    // time-out bounding the connection to a gateway too.
    TLinkDescription linkDescription() const;
    // The words that tell a user what to check when a unit stays silent.
    QString linkHint() const;
};
