/*
 * TCommandLine::parse turns an argument list, program name first, into link options, the demo,
 * help, fleet and replay settings, and an error text with a badValue mark. Each test feeds it a
 * table of argument lists and checks the taken options only when no error came back. The tables
 * show that options conflict by pairs: --demo or --serial or --tcp beside --replay, --demo beside
 * --tcp, and --fleet beside --demo or --replay are all refused. A refused endpoint, port or replay
 * speed never leaves connectAtStart set.
 */
#include "config/CommandLine.h"

#include <gtest/gtest.h>

// A table of argument lists with the mode, host, port and flags each should yield.
TEST(CommandLine, Options)
{
    struct Case {
        QStringList args;
        TLinkMode mode;
        QString host;
        quint16 port;
        bool connect;
        bool demo;
        bool error;
    };
    // Rows that expect no link take these defaults; the port 5905 in every row is the default one.
    const TLinkOptions defaults;
    const Case cases[] = {
        {{}, defaults.mode, defaults.tcpHost, 5905, false, false, false},
        {{"--tcp", "gw.example"}, TLinkMode::Tcp, "gw.example", 5905, true, false, false},
        {{"--tcp", "10.0.0.5:1502"}, TLinkMode::Tcp, "10.0.0.5", 1502, true, false, false},
        {{"--tcp", "[::1]:7000"}, TLinkMode::Tcp, "::1", 7000, true, false, false},
        {{"--demo"}, defaults.mode, defaults.tcpHost, 5905, false, true, false},
        {{"--tcp", "h:0"}, defaults.mode, defaults.tcpHost, 5905, false, false, true},
        {{"--tcp", "h:70000"}, defaults.mode, defaults.tcpHost, 5905, false, false, true},
        {{"--tcp", "h:x"}, defaults.mode, defaults.tcpHost, 5905, false, false, true},
        {{"--tcp"}, defaults.mode, defaults.tcpHost, 5905, false, false, true},
        {{"--demo", "--tcp", "h"}, TLinkMode::Tcp, "h", 5905, true, true, true},
        {{"--bogus"}, defaults.mode, defaults.tcpHost, 5905, false, false, true},
        {{"--tcp", "[::1]"}, TLinkMode::Tcp, "::1", 5905, true, false, false},
        {{"--tcp", "[fe80::1:2]:65535"}, TLinkMode::Tcp, "fe80::1:2", 65535, true, false, false},
        {{"--tcp", "gw-1.example_net:1"}, TLinkMode::Tcp, "gw-1.example_net", 1, true, false, false},
    };
    // Rows marked as errors are checked only for a non-empty error: the loop goes on before
    // comparing their other fields, so those fields are never compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // The program name stands first, as argv[0] would.
        const TCommandLine cmd = TCommandLine::parse(QStringList{"r47remote"} + c.args);
        // Only whether an error came is compared here, not its words.
        EXPECT_EQ(!cmd.error.isEmpty(), c.error);
        if (c.error)
            continue;
        EXPECT_EQ(cmd.options.mode, c.mode);
        EXPECT_EQ(cmd.options.tcpHost, c.host);
        EXPECT_EQ(cmd.options.tcpPort, c.port);
        // A --tcp that is taken always turns connectAtStart on; no --tcp leaves it off.
        EXPECT_EQ(cmd.options.connectAtStart, c.connect);
        EXPECT_EQ(cmd.demo, c.demo);
    }
    // An empty port would quietly open the settings file's: refused like a bad endpoint.
    for (const char* port : {"", " "}) {
        // A serial port of "" or " " gives an error quoting the value as given, inside double
        // quotes.
        const TCommandLine none = TCommandLine::parse({"r47remote", "--serial", QString::fromLatin1(port)});
        EXPECT_EQ(none.error, QStringLiteral("--serial: \"%1\" is not a serial port (a device such as /dev/ttyUSB0, "
                                             "ttyUSB0 or COM1)")
                                  .arg(QString::fromLatin1(port)));
        // badValue marks the error as one about an option's value.
        EXPECT_TRUE(none.badValue);
        EXPECT_FALSE(none.options.connectAtStart);
    }
    // A named serial device switches the mode to Serial and connects at start, like --tcp.
    const TCommandLine serial = TCommandLine::parse({"r47remote", "--serial", "/dev/ttyUSB0"});
    EXPECT_EQ(serial.options.mode, TLinkMode::Serial);
    EXPECT_EQ(serial.options.serialPort, "/dev/ttyUSB0");
    EXPECT_TRUE(serial.options.connectAtStart);
    EXPECT_TRUE(TCommandLine::parse({"r47remote", "--help"}).showHelp);
    // The help text shows the --tcp form the endpoint rules accept.
    EXPECT_TRUE(TCommandLine::helpText().contains("--tcp HOST[:PORT]"));
}

// --fleet takes a registry path and turns showFleetAtStart on; it may stand beside --tcp but not
// beside --demo or --replay, in either order.
TEST(CommandLine, FleetTakesARegistryFileAndNoDemoOrReplay)
{
    struct Case {
        QStringList args;
        // The error is compared word for word, so an empty string means the arguments must be
        // accepted.
        const char* error; // empty: accepted
        const char* fleet;
    };
    // "--fleet" with an empty value and "--fleet" with no value at all give two different
    // messages.
    const Case cases[] = {
        {{"--fleet", "/srv/r47/frota.json"}, "", "/srv/r47/frota.json"},
        {{"--fleet", "f.json", "--tcp", "127.0.0.1"}, "", "f.json"},
        {{"--fleet", ""}, "--fleet needs a registry file (R47Geradores.json)", ""},
        {{"--fleet"}, "--fleet needs a value", ""},
        {{"--fleet", "f.json", "--demo"}, "--fleet cannot be used with --demo (which brings its own fleet) or --replay", ""},
        {{"--replay", "s.r47s", "--fleet", "f.json"},
         "--fleet cannot be used with --demo (which brings its own fleet) or --replay", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const TCommandLine cmd = TCommandLine::parse(QStringList{"r47remote"} + c.args);
        EXPECT_EQ(cmd.error, QString::fromUtf8(c.error));
        if (cmd.error.isEmpty()) {
            EXPECT_EQ(cmd.options.fleetPath, QString::fromUtf8(c.fleet));
            EXPECT_TRUE(cmd.options.showFleetAtStart);
        }
    }
    EXPECT_TRUE(TCommandLine::helpText().contains("--fleet FILE"));
    // With no --fleet the fleet is not shown at start.
    EXPECT_FALSE(TCommandLine::parse({"r47remote"}).options.showFleetAtStart);
}

// Endpoints that are not HOST, HOST:PORT, [IPV6] or [IPV6]:PORT are refused by
// their form alone, and the message quotes what was given.
TEST(CommandLine, MalformedTcpEndpointsAreRefused)
{
    // Each of these breaks one rule of the form: a bad or signed port, blanks, unclosed or empty
    // brackets, an IPv6 address without brackets, a non-IPv6 text in brackets, or a bad host name.
    const char* endpoints[] = {":::", "", " ", ":80", "host:+80", "host: 80", "host:-1", "host:", "host:0x50",
                               "host:065536", "::1", "::1:80", "[::1", "[::1]80", "[::1]:", "[]", "[gw.example]",
                               "[10.0.0.1]:80", "a..b", ".host", "host.", "-host", "ho st", "h\u00f3st", "host:80:81",
                               "host:80x", "[::1]:+80", "[::1 ]:7000", "[ ::1]", "[::1]: 80"};
    for (const char* endpoint : endpoints) {
        const QString text = QString::fromUtf8(endpoint);
        SCOPED_TRACE(endpoint);
        const TCommandLine cmd = TCommandLine::parse({"r47remote", "--tcp", text});
        ASSERT_FALSE(cmd.error.isEmpty());
        // Even the empty endpoint is quoted, giving "" inside the message.
        EXPECT_TRUE(cmd.error.contains(QStringLiteral("\"%1\"").arg(text))) << cmd.error.toStdString();
        EXPECT_FALSE(cmd.options.connectAtStart);
    }
}

// --replay shows a recording with no link: it takes a file, and refuses a link beside it.
TEST(CommandLine, ReplayTakesAFileAndNoLink)
{
    // The speed is taken only from 1 to 1000 inclusive, or as lowercase "max", which becomes 0; 1
    // is the default when no speed is given.
    const struct {
        QStringList args;
        bool error;
        double speed;
    } cases[] = {
        {{"--replay", "s.r47s"}, false, 1},
        {{"--replay", "s.r47s", "--replay-speed", "100"}, false, 100},
        {{"--replay-speed", "max", "--replay", "s.r47s"}, false, 0},
        {{"--replay"}, true, 1},
        {{"--replay", "s.r47s", "--replay-speed", "1"}, false, 1},
        {{"--replay", "s.r47s", "--replay-speed", "1.5"}, false, 1.5},
        {{"--replay", "s.r47s", "--replay-speed", "1000"}, false, 1000},
        {{"--replay", "s.r47s", "--replay-speed", "0"}, true, 1},
        {{"--replay", "s.r47s", "--replay-speed", "fast"}, true, 1},
        // Below 1, above 1000, or no number at all: as the help says.
        {{"--replay", "s.r47s", "--replay-speed", "0.001"}, true, 1},
        {{"--replay", "s.r47s", "--replay-speed", "0.5"}, true, 1},
        {{"--replay", "s.r47s", "--replay-speed", "0.999"}, true, 1},
        {{"--replay", "s.r47s", "--replay-speed", "1000.5"}, true, 1},
        {{"--replay", "s.r47s", "--replay-speed", "1001"}, true, 1},
        {{"--replay", "s.r47s", "--replay-speed", "-5"}, true, 1},
        {{"--replay", "s.r47s", "--replay-speed", "nan"}, true, 1},
        {{"--replay", "s.r47s", "--replay-speed", "inf"}, true, 1},
        {{"--replay", "s.r47s", "--replay-speed", ""}, true, 1},
        {{"--replay", "s.r47s", "--replay-speed", "MAX"}, true, 1},
        {{"--replay", ""}, true, 1},
        {{"--replay", "s.r47s", "--tcp", "h"}, true, 1},
        {{"--serial", "/dev/ttyS0", "--replay", "s.r47s"}, true, 1},
        {{"--demo", "--replay", "s.r47s"}, true, 1},
    };
    // As above, rows marked as errors skip the checks of the taken values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const TCommandLine cmd = TCommandLine::parse(QStringList{"r47remote"} + c.args);
        EXPECT_EQ(!cmd.error.isEmpty(), c.error) << cmd.error.toStdString();
        if (c.error)
            continue;
        EXPECT_EQ(cmd.options.replayPath, "s.r47s");
        // Exact comparison of doubles holds here, since 1, 1.5, 100 and 1000 are exact in binary.
        EXPECT_EQ(cmd.options.replaySpeed, c.speed);
        // A replay never connects at start; it reads a recording.
        EXPECT_FALSE(cmd.options.connectAtStart);
    }
    // A value no option of Qt's own could make right is refused before the window system starts.
    for (const char* speed : {"0.5", "nan", "1001"})
        EXPECT_TRUE(TCommandLine::parse({"r47remote", "--replay", "s.r47s", "--replay-speed", speed}).badValue) << speed;
    // An empty replay path is also a bad value, not merely a missing option.
    EXPECT_TRUE(TCommandLine::parse({"r47remote", "--replay", ""}).badValue);
    EXPECT_TRUE(TCommandLine::helpText().contains("--replay FILE"));
}
