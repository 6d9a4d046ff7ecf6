/*
 * Checks how r47ctl's command line is read for the serve command. It covers one full set of
 * gateway options, the defaults when only a port is given, and a table of combinations that must
 * be refused. Each refusal has to raise TCtlError with the usage exit code and a message
 * containing a given fragment, so the wording users see is part of what is tested.
 */
#include "cli/CtlError.h"
#include "cli/CtlOptions.h"

#include <gtest/gtest.h>

namespace {
// Puts the program name in front, where argv would hold it, so each case lists only the words
// after it.
TCtlOptions parse(const QStringList& words)
{
    return TCtlOptions::parse(QStringList{QStringLiteral("r47ctl")} + words);
}
} // namespace

TEST(ServeOptions, ReadsTheGatewaysOptions)
{
    // A bracketed IPv6 host with a port is split into metricsHost ::1 and metricsPort 9100, with
    // the brackets dropped.
    const TCtlOptions o = parse({"serve", "--fleet", "f.json", "--mqtt", "mqtts://gw@127.0.0.1", "--mqtt-ca", "ca.pem",
                                 "--mqtt-prefix=plant/r47", "--ha-discovery", "--allow-keys", "--metrics", "[::1]:9100"});
    EXPECT_EQ(o.fleetFile, QStringLiteral("f.json"));
    EXPECT_EQ(o.mqttUrl, QStringLiteral("mqtts://gw@127.0.0.1"));
    EXPECT_EQ(o.mqttCaFile, QStringLiteral("ca.pem"));
    EXPECT_EQ(o.mqttPrefix, QStringLiteral("plant/r47"));
    EXPECT_TRUE(o.haDiscovery && o.allowKeys && o.metrics);
    EXPECT_EQ(o.metricsHost, QStringLiteral("::1"));
    EXPECT_EQ(o.metricsPort, 9100);
    const TCtlOptions portOnly = parse({"serve", "--fleet", "f.json", "--metrics", "9200"});
    EXPECT_EQ(portOnly.metricsHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(portOnly.metricsPort, 9200);
    EXPECT_EQ(portOnly.mqttPrefix, QStringLiteral("r47"));
}

TEST(ServeOptions, RefusesWhatWouldBeIgnoredOrUnsafe)
{
    const struct {
        QStringList words;
        const char* said;
    } cases[] = {
        {{"serve", "--mqtt", "mqtt://127.0.0.1"}, "--fleet FILE"},
        {{"serve", "--fleet", "f.json"}, "somewhere to publish"},
        {{"serve", "--fleet", "f.json", "--mqtt", "mqtt://u:pw@127.0.0.1"}, "never taken from the command line"},
        {{"serve", "--fleet", "f.json", "--mqtt", "mqtt://127.0.0.1", "--tcp", "127.0.0.1"}, "from the registry"},
        {{"serve", "--fleet", "f.json", "--mqtt", "mqtt://127.0.0.1", "--mqtt-ca", "ca.pem"}, "mqtts://"},
        {{"serve", "--fleet", "f.json", "--mqtt", "mqtt://127.0.0.1", "--mqtt-password-file", "p"}, "needs a user"},
        {{"serve", "--fleet", "f.json", "--metrics", "9100", "--allow-keys"}, "needs --mqtt"},
        {{"serve", "--fleet", "f.json", "--mqtt", "mqtt://127.0.0.1", "--mqtt-prefix", "r47/#"}, "wildcard"},
        {{"serve", "--fleet", "f.json", "--metrics", "70000"}, "70000"},
        {{"status", "--tcp", "127.0.0.1", "--mqtt", "mqtt://127.0.0.1"}, "applies to serve"},
    };
    // A case that parses without throwing is recorded as a failure and the loop goes on. An
    // exception of any other type escapes the try and fails the test.
    for (const auto& c : cases) {
        try {
            parse(c.words);
            ADD_FAILURE() << "accepted: " << c.words.join(u' ').toStdString();
        } catch (const TCtlError& e) {
            EXPECT_EQ(e.code(), TExitCode::usage);
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
    }
}
