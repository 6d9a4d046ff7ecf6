#include "cli/BrokerAddress.h"

#include <gtest/gtest.h>

TEST(BrokerAddress, ReadsTheFormsAndRefusesAPasswordOrAnotherScheme)
{
    const struct {
        const char* url;
        bool ok;
        bool tls;
        const char* user;
        const char* host;
        int port;
    } cases[] = {
        {"mqtt://127.0.0.1", true, false, "", "127.0.0.1", 1883},
        {"mqtt://127.0.0.1:1884", true, false, "", "127.0.0.1", 1884},
        {"mqtts://gw@broker.example:8884", true, true, "gw", "broker.example", 8884},
        {"mqtts://[::1]", true, true, "", "::1", 8883},
        {"mqtt://ana%40site@[::1]:2000/", true, false, "ana@site", "::1", 2000},
        {"mqtt://user:secret@127.0.0.1", false, false, "", "", 0},
        {"http://127.0.0.1", false, false, "", "", 0},
        {"127.0.0.1:1883", false, false, "", "", 0},
        {"mqtt://@127.0.0.1", false, false, "", "", 0},
        {"mqtt://127.0.0.1:0", false, false, "", "", 0},
        {"mqtt://127.0.0.1/topic", false, false, "", "", 0},
        {"mqtt://::1", false, false, "", "", 0},
    };
    for (const auto& c : cases) {
        const TBrokerAddress a = TBrokerAddress::parse(QString::fromLatin1(c.url));
        EXPECT_EQ(a.ok(), c.ok) << c.url << ": " << a.error().toStdString();
        if (!c.ok || !a.ok())
            continue;
        EXPECT_EQ(a.tls(), c.tls) << c.url;
        EXPECT_EQ(a.user(), QString::fromLatin1(c.user)) << c.url;
        EXPECT_EQ(a.host(), QString::fromLatin1(c.host)) << c.url;
        EXPECT_EQ(a.port(), c.port) << c.url;
    }
    const TBrokerAddress secret = TBrokerAddress::parse(QStringLiteral("mqtt://u:hunter2@127.0.0.1"));
    EXPECT_TRUE(secret.error().contains(QStringLiteral("--mqtt-password-file")));
    EXPECT_EQ(TBrokerAddress::parse(QStringLiteral("mqtt://u@127.0.0.1:1900")).text(), QStringLiteral("mqtt://127.0.0.1:1900"));
}
