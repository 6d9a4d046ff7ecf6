// One table of --tcp forms, read by the shared endpoint parser, by the
// window's command line and by r47ctl's options: the three must take and
// refuse the same text, with the same host, port and reason. Nothing here is
// looked up: every refusal comes from the form alone.
#include "config/CommandLine.h"
#include "cli/CtlError.h"
#include "cli/CtlOptions.h"
#include "config/Endpoint.h"

#include <gtest/gtest.h>

namespace {
struct TForm {
    const char* text;
    const char* host;   // nullptr: refused
    quint16 port;       // accepted: the port taken
    const char* reason; // refused: words the reason must hold
};

const TForm forms[] = {
    // Accepted.
    {"gw.example", "gw.example", 5905, nullptr},
    {"GW-1.example_net:1", "GW-1.example_net", 1, nullptr},
    {"10.0.0.5:1502", "10.0.0.5", 1502, nullptr},
    {"127.0.0.1", "127.0.0.1", 5905, nullptr},
    {"localhost:65535", "localhost", 65535, nullptr},
    {"h:0502", "h", 502, nullptr},
    {"[::1]", "::1", 5905, nullptr},
    {"[::1]:5905", "::1", 5905, nullptr},
    {"[::1]:7000", "::1", 7000, nullptr},
    {"[fe80::1:2]:65535", "fe80::1:2", 65535, nullptr},
    {"[fe80::1%eth0]:502", "fe80::1%eth0", 502, nullptr},
    {"[fe80::1%1]:502", "fe80::1%1", 502, nullptr}, // a zone by number looks like a placeholder
    {"[::ffff:10.0.0.1]:80", "::ffff:10.0.0.1", 80, nullptr},
    // An IPv6 address without brackets: refused, showing the forms to use.
    {"::1", nullptr, 0, "is an IPv6 address without brackets: write [::1], or [::1]:5905 with a port"},
    {"::1:80", nullptr, 0, "is an IPv6 address without brackets: write [::1:80]"},
    {"fe80::1", nullptr, 0, "without brackets"},
    {"fe80::1%2", nullptr, 0, "without brackets: write [fe80::1%2], or [fe80::1%2]:5905 with a port"},
    {":::", nullptr, 0, "is not HOST, HOST:PORT, [IPV6] or [IPV6]:PORT"},
    {"host:80:81", nullptr, 0, "is not HOST, HOST:PORT, [IPV6] or [IPV6]:PORT"},
    // Brackets.
    {"[::1", nullptr, 0, "has no closing bracket"},
    {"[::1]80", nullptr, 0, "other than :PORT after the closing bracket"},
    {"[::1]]", nullptr, 0, "other than :PORT after the closing bracket"},
    {"[]", nullptr, 0, "no IPv6 address in its brackets"},
    {"[gw.example]", nullptr, 0, "no IPv6 address in its brackets"},
    {"[10.0.0.1]:80", nullptr, 0, "no IPv6 address in its brackets"},
    {"[fe80::1%]", nullptr, 0, "no IPv6 address in its brackets"},
    {"[::1%eth 0]", nullptr, 0, "blank"},
    // Ports: plain digits, 1 to 65535.
    {"[::1]:", nullptr, 0, "has no valid port"},
    {"[::1]:+80", nullptr, 0, "has no valid port"},
    {"[::1]:0", nullptr, 0, "has no valid port"},
    {"[::1]:65536", nullptr, 0, "has no valid port"},
    {"h:", nullptr, 0, "has no valid port"},
    {"h:0", nullptr, 0, "has no valid port"},
    {"h:65536", nullptr, 0, "has no valid port"},
    {"h:065536", nullptr, 0, "has no valid port"},
    {"h:+80", nullptr, 0, "has no valid port"},
    {"h:-1", nullptr, 0, "has no valid port"},
    {"h:0x50", nullptr, 0, "has no valid port"},
    {"h:80x", nullptr, 0, "has no valid port"},
    {"h:\xd9\xa8\xd9\xa0", nullptr, 0, "has no valid port"}, // Arabic-Indic digits
    // Blanks and control characters, anywhere.
    {"h: 80", nullptr, 0, "blank"},
    {" h", nullptr, 0, "blank"},
    {"h ", nullptr, 0, "blank"},
    {"ho st", nullptr, 0, "blank"},
    {"h\t", nullptr, 0, "blank"},
    {"[::1 ]:7000", nullptr, 0, "blank"},
    {"[ ::1]", nullptr, 0, "blank"},
    {"h\x7f", nullptr, 0, "control character"},
    // Hosts.
    {"", nullptr, 0, "names no host"},
    {":80", nullptr, 0, "has no valid host"},
    {"a..b", nullptr, 0, "has no valid host"},
    {".host", nullptr, 0, "has no valid host"},
    {"host.", nullptr, 0, "has no valid host"},
    {"-host", nullptr, 0, "has no valid host"},
    {"h\xc3\xb3st", nullptr, 0, "has no valid host"},
    {"h/x", nullptr, 0, "has no valid host"},
    {"10.0.0.256", nullptr, 0, "has no valid host"},
    {"10.1:80", nullptr, 0, "has no valid host"},
    {"1.2.3.4.5", nullptr, 0, "has no valid host"},
    {"010.0.0.1", nullptr, 0, "has no valid host"},
};
} // namespace

TEST(Endpoint, BothProgramsTakeAndRefuseTheSameForms)
{
    for (const TForm& f : forms) {
        const QString text = QString::fromUtf8(f.text);
        SCOPED_TRACE(text.toStdString());
        const TEndpoint shared = TEndpoint::parse(text, 5905);
        const TCommandLine window = TCommandLine::parse({QStringLiteral("r47remote"), QStringLiteral("--tcp"), text});
        std::optional<TCtlOptions> ctl;
        std::string ctlError;
        try {
            ctl = TCtlOptions::parse({QStringLiteral("r47ctl"), QStringLiteral("--tcp"), text, QStringLiteral("status")});
        } catch (const TCtlError& e) {
            EXPECT_EQ(e.code(), TExitCode::usage);
            ctlError = e.what();
        }
        if (f.host) {
            EXPECT_TRUE(shared.ok()) << shared.error().toStdString();
            EXPECT_EQ(shared.host().toStdString(), f.host);
            EXPECT_EQ(shared.port(), f.port);
            EXPECT_EQ(window.error.toStdString(), "");
            EXPECT_EQ(window.options.mode, TLinkMode::Tcp);
            EXPECT_TRUE(window.options.connectAtStart);
            EXPECT_EQ(window.options.tcpHost.toStdString(), f.host);
            EXPECT_EQ(window.options.tcpPort, f.port);
            ASSERT_TRUE(ctl.has_value()) << ctlError;
            EXPECT_EQ(ctl->host.toStdString(), f.host);
            EXPECT_EQ(ctl->tcpPort, f.port);
            // Written back as a user would write it, it reads the same.
            const TEndpoint again = TEndpoint::parse(TEndpoint::text(shared.host(), shared.port()), 1);
            EXPECT_EQ(again.host(), shared.host());
            EXPECT_EQ(again.port(), shared.port());
            continue;
        }
        ASSERT_FALSE(shared.ok());
        const std::string reason = shared.error().toStdString();
        EXPECT_EQ(reason.rfind('"' + text.toStdString() + '"', 0), 0u) << reason;
        EXPECT_NE(reason.find(f.reason), std::string::npos) << reason;
        // Both programs give the shared reason after the option's name.
        EXPECT_EQ(window.error.toStdString(), "--tcp: " + reason);
        EXPECT_TRUE(window.badValue);
        EXPECT_FALSE(window.options.connectAtStart);
        EXPECT_FALSE(ctl.has_value());
        EXPECT_EQ(ctlError.rfind("--tcp: " + reason + "\n", 0), 0u) << ctlError;
    }
}

// r47ctl's --tcp=VALUE reads the value the same way, and the default port is
// the window's.
TEST(Endpoint, OptionEqualsValueAndTheDefaultPort)
{
    const TCtlOptions o = TCtlOptions::parse({"r47ctl", "--tcp=[::1]:7000", "status"});
    EXPECT_EQ(o.host, "::1");
    EXPECT_EQ(o.tcpPort, 7000);
    EXPECT_EQ(TCtlOptions::defaultTcpPort, TLinkOptions::defaultTcpPort);
    // A later --tcp without a port takes the default, not the earlier one's port.
    const TCtlOptions twice = TCtlOptions::parse({"r47ctl", "--tcp", "a:80", "--tcp", "b", "status"});
    EXPECT_EQ(twice.host, "b");
    EXPECT_EQ(twice.tcpPort, TCtlOptions::defaultTcpPort);
}

TEST(Endpoint, WrittenBackWithBracketsOnlyForIpv6)
{
    EXPECT_EQ(TEndpoint::text("::1", 5905), "[::1]:5905");
    EXPECT_EQ(TEndpoint::text("fe80::1%eth0", 502), "[fe80::1%eth0]:502");
    EXPECT_EQ(TEndpoint::text("fe80::1%1", 502), "[fe80::1%1]:502");
    EXPECT_EQ(TEndpoint::text("10.0.0.5", 1502), "10.0.0.5:1502");
    EXPECT_EQ(TEndpoint::text("gw.example", 1), "gw.example:1");
}
