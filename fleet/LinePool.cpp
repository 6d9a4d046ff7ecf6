/*
 * Keeps one shared line per line key and hands each caller its own TLineUser on it. The map holds
 * only weak pointers, so a line lives exactly as long as some user holds it. The first acquire for
 * a key builds the link, and later ones reuse it while it lives.
 */
#include "fleet/LinePool.h"

#include "fleet/LinkAddress.h"
#include "fleet/SharedLine.h"
#include "link/LinkFactory.h"
#include "modbus/SerialPort.h"

TLinePool::TLinePool() : makeLink([](const TLinkDescription& d) { return TLinkFactory::make(d); }) {}

QString TLinePool::lineKey(const TLinkDescription& d)
{
    if (d.isTcp())
        return TLinkAddress::lineKey(d);
    // A port by any of its names is one device: it opens once.
    TLinkDescription device = d;
    // The serial port name is replaced by its device path before the key is built, so two names
    // that resolve to one device share a key and a single open port.
    device.serialPort = QString::fromStdString(TSerialPort::devicePath(d.serialPort.toStdString()));
    return TLinkAddress::lineKey(device);
}

std::unique_ptr<TLineUser> TLinePool::acquire(const TLinkDescription& description)
{
    return acquire(description, description.unit);
}

std::unique_ptr<TLineUser> TLinePool::acquire(const TLinkDescription& description, std::uint8_t unit)
{
    // Expired entries are pruned on every acquire, so keys of lines whose users have all gone do
    // not pile up in the map.
    std::erase_if(m_lines, [](const auto& entry) { return entry.second.expired(); });
    const QString key = lineKey(description);
    // A key not yet in the map gives an empty weak_ptr, whose lock() is null just like an expired
    // one; both cases build a fresh line.
    std::shared_ptr<TSharedLine> line = m_lines[key].lock();
    if (!line) {
        line = std::make_shared<TSharedLine>(makeLink(description), key);
        m_lines[key] = line;
    }
    return std::make_unique<TLineUser>(std::move(line), unit);
}

std::shared_ptr<TSharedLine> TLinePool::line(const QString& key) const
{
    const auto it = m_lines.find(key);
    return it == m_lines.end() ? nullptr : it->second.lock();
}

std::size_t TLinePool::lineCount() const
{
    std::size_t count = 0;
    for (const auto& [key, line] : m_lines)
        count += line.expired() ? 0 : 1;
    return count;
}
