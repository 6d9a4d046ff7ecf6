// libFuzzer target for the command line: NUL-separated arguments. Parsing
// never looks a name up; a --tcp it accepts names a host of the accepted forms
// and a port of 1..65535, and an error always says what went wrong. Every
// --tcp value is also read by the endpoint parser alone, which r47ctl uses
// too: an endpoint it accepts is written back and read again to the same
// host and port.
#include "config/CommandLine.h"
#include "config/Endpoint.h"

#include <cstdlib>

namespace {
void checkEndpoint(const QString& text)
{
    const TEndpoint e = TEndpoint::parse(text, TLinkOptions::defaultTcpPort);
    if (e.ok() == !e.error().isEmpty())
        std::abort();
    if (!e.ok()) {
        if (!e.error().startsWith(u'"' + text + u'"'))
            std::abort();
        return;
    }
    if (e.host().isEmpty() || e.port() == 0 || e.host().contains(u'[') || e.host().contains(u']'))
        std::abort();
    for (const QChar c : e.host())
        if (c.isSpace() || c.unicode() >= 0x80 || c.category() == QChar::Other_Control)
            std::abort();
    const TEndpoint again = TEndpoint::parse(TEndpoint::text(e.host(), e.port()), 1);
    if (!again.ok() || again.host() != e.host() || again.port() != e.port())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList args{QStringLiteral("r47remote")};
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& a : bytes.split('\0'))
        args.append(QString::fromUtf8(a));
    for (const QString& a : args)
        checkEndpoint(a);
    const TCommandLine cmd = TCommandLine::parse(args);
    if (cmd.badValue && cmd.error.isEmpty())
        std::abort();
    if (!cmd.error.isEmpty() || cmd.options.mode != TLinkMode::Tcp || !cmd.options.connectAtStart)
        return 0;
    // The window took the last --tcp as the endpoint parser reads it.
    const qsizetype at = args.lastIndexOf(QStringLiteral("--tcp"));
    if (at < 0 || at + 1 >= args.size())
        return 0; // the TCP link chosen by the build, not by --tcp
    const TEndpoint e = TEndpoint::parse(args[at + 1], TLinkOptions::defaultTcpPort);
    if (!e.ok() || e.host() != cmd.options.tcpHost || e.port() != cmd.options.tcpPort)
        std::abort();
    return 0;
}
