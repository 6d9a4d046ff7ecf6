#pragma once
// One generator set in the registry (R47Geradores.json): what the user
// names it, the line it hangs on and its unit address there, and what the
// program learned of it on contact. Communication passwords are never kept
// here (the desktop's keyring holds them when the user asks).
#include <QJsonObject>
#include <QString>

#include <cstdint>

struct TRegistryUnit {
    QString name;
    // The line: "tcp://127.0.0.1:5905" or
    // "serial:/dev/ttyUSB0?baud=19200&parity=N&framing=rtu" (TLinkAddress).
    QString link;
    std::uint8_t unit = 1;
    QString notes;
    // The gateway may press this unit's panel keys when asked over MQTT.
    bool keys = false;
    // How often the fleet polls it (0: the program's default).
    int pollIntervalMs = 0;
    // Learned on contact: 2 R47 Pmo, 4 R47 Solvane (0: not yet), and the series number.
    std::uint16_t modelCode = 0;
    QString serialNumber;
    // Keys of the file this version does not know, written back as they were read.
    QJsonObject extra;

    bool operator==(const TRegistryUnit&) const = default;
};
