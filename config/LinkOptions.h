#pragma once
#include <QString>
#include <QtGlobal>

// Which link the window uses, fixed when the window is built.
enum class TLinkMode { Serial, Tcp };

struct TLinkOptions {
    static constexpr quint16 defaultTcpPort = 5905;

    TLinkMode mode = R47_DEFAULT_LINK_TCP ? TLinkMode::Tcp : TLinkMode::Serial;
    // The gateway; the program has no built-in public gateway, so it looks on
    // this machine unless the command line names one.
    QString tcpHost = QStringLiteral("127.0.0.1");
    quint16 tcpPort = defaultTcpPort;
    // Serial port named on the command line; empty keeps the settings file's.
    QString serialPort;
    // Connect as soon as the window is up, as if "Conectar" had been chosen.
    bool connectAtStart = false;
    // Settings file; empty means R47Series.ini in the user's configuration directory.
    QString settingsPath;
    // Poll step interval; tests drive the poll faster than once a second.
    int pollIntervalMs = 1000;
    // How long a TCP request waits for its reply: the serial link's default.
    int tcpReplyTimeoutMs = 1000;
    // The pace of the write-back sequence "Ok" starts: its first step this
    // long after "Ok", the next ones this far apart, so each optional write
    // (the clock, the maintenance mark) has its time before the next leaves.
    // Tests that do not look at the pace itself run it faster.
    int writeBackFirstStepMs = 50;
    int writeBackNextStepMs = 900;
    // The registry of generator sets (R47Geradores.json's format) the window
    // uses instead of the one beside the settings file: r47remote --fleet,
    // and the demonstration's simulated fleet.
    QString fleetPath;
    // Open the fleet overview as soon as the window is up (r47remote --fleet).
    bool showFleetAtStart = false;
    // A recorded session to replay instead of a live link; empty: none.
    QString replayPath;
    // The replay's speed: times the recorded pace, 0 for as fast as possible.
    double replaySpeed = 1;
};
