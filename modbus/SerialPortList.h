#pragma once
#include <QString>
#include <vector>

// The ports offered by the settings dialog. A USB adapter's kernel name
// (ttyUSB0) changes with the order adapters are plugged in; its name under
// /dev/serial/by-id/ does not, so that is the one offered and stored, with
// the kernel name beside it.
struct TSerialPortEntry {
    QString port;  // what the connection's Port takes
    QString shown; // the list's text
    QString toolTip;
    bool operator==(const TSerialPortEntry&) const = default;
};

struct TSerialPortFound {
    QString systemLocation; // /dev/ttyUSB0
    QString portName;       // ttyUSB0
    QString description;
};

class TSerialPortList {
public:
    static inline const QString byIdFolder = QStringLiteral("/dev/serial/by-id");

    // Ports with a stable name first, by that name; then the others by kernel name.
    static std::vector<TSerialPortEntry> entries(const std::vector<TSerialPortFound>& ports,
        const QString& byIdDirectory = byIdFolder);
    // The ports of this machine.
    static std::vector<TSerialPortEntry> available();
};
