// libFuzzer target for the command line: NUL-separated arguments. Parsing
// never looks a name up; a --tcp it accepts names a host of the accepted forms
// and a port of 1..65535, and an error always says what went wrong.
#include "app/CommandLine.h"

#include <QHostAddress>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList args{QStringLiteral("r47remote")};
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& a : bytes.split('\0'))
        args.append(QString::fromUtf8(a));
    const TCommandLine cmd = TCommandLine::parse(args);
    if (cmd.badValue && cmd.error.isEmpty())
        std::abort();
    if (!cmd.error.isEmpty() || cmd.options.mode != TLinkMode::Tcp || !cmd.options.connectAtStart)
        return 0;
    const QString& host = cmd.options.tcpHost;
    if (host.isEmpty() || cmd.options.tcpPort == 0 || host.contains(u' ') || host.contains(u'['))
        std::abort();
    // A host with a colon can only have come from [IPV6].
    if (host.contains(u':') && QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
        std::abort();
    return 0;
}
