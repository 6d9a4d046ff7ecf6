#pragma once
// Hands out the lines of the program: one shared link per line, however many
// users ask for it (the window's session, the fleet's poll, the gateway). The
// line is opened by the first description that names it (its line settings
// and time-out win) and goes when its last user does.
#include "fleet/LineUser.h"
#include "link/LinkDescription.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class TSharedLine;

class TLinePool {
public:
    TLinePool();

    // A user of the line the description names; the calls without a unit
    // go to the description's unit. Comes closed: open() it.
    std::unique_ptr<TLineUser> acquire(const TLinkDescription& description);
    // The same, its calls without a unit going to 'unit'.
    std::unique_ptr<TLineUser> acquire(const TLinkDescription& description, std::uint8_t unit);

    // What makes two descriptions one line: the registry's line key
    // (TLinkAddress), a serial port taken by its device ("COM1" and
    // "/dev/ttyS0" are one).
    static QString lineKey(const TLinkDescription& description);

    // The line in use under this key, if any.
    std::shared_ptr<TSharedLine> line(const QString& key) const;
    // Lines with at least one user.
    std::size_t lineCount() const;

    // Builds a line's link (the link factory; tests may build others).
    std::function<std::unique_ptr<TControllerLink>(const TLinkDescription&)> makeLink;

private:
    std::map<QString, std::weak_ptr<TSharedLine>> m_lines;
};
