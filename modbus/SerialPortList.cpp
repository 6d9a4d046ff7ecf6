/*
 * Builds the settings dialog's port list. Each device reached through a symlink in the by-id
 * directory is mapped to that link; ports with a link are listed first, under the link's path, and
 * the rest under their kernel names. Each group is sorted by the value stored, and the tooltip
 * keeps the system location.
 */
#include "modbus/SerialPortList.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <algorithm>

std::vector<TSerialPortEntry> TSerialPortList::entries(const std::vector<TSerialPortFound>& ports,
    const QString& byIdDirectory)
{
    // Device (as its real path) → its stable name.
    QHash<QString, QString> stable;
    const QDir byId(byIdDirectory);
    // Links are read in name order and only the first link per device is kept, so a device with
    // several by-id names gets the alphabetically first.
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (link.isSymLink() && !target.isEmpty() && !stable.contains(target))
            stable.insert(target, link.absoluteFilePath());
    }
    std::vector<TSerialPortEntry> withStable;
    std::vector<TSerialPortEntry> others;
    for (const TSerialPortFound& p : ports) {
        const QString described = p.description.isEmpty() ? p.portName : p.portName + " - " + p.description;
        // Both sides are compared as canonical paths, so a relative link resolves to the same /dev
        // path as the system location; a location that does not exist gives an empty path and is
        // never matched.
        const QString canonical = QFileInfo(p.systemLocation).canonicalFilePath();
        if (const auto it = stable.constFind(canonical); !canonical.isEmpty() && it != stable.constEnd()) {
            withStable.push_back({*it, QFileInfo(*it).fileName() + " (" + described + ")", p.systemLocation});
        } else {
            others.push_back({p.portName, described, p.systemLocation});
        }
    }
    auto byShown = [](const TSerialPortEntry& a, const TSerialPortEntry& b) { return a.port < b.port; };
    std::sort(withStable.begin(), withStable.end(), byShown);
    std::sort(others.begin(), others.end(), byShown);
    withStable.insert(withStable.end(), others.begin(), others.end());
    return withStable;
}

std::vector<TSerialPortEntry> TSerialPortList::available()
{
    std::vector<TSerialPortFound> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        found.push_back({info.systemLocation(), info.portName(), info.description()});
    return entries(found);
}
