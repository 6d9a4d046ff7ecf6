// The alert rules the README offers for the gateway's metrics, checked by
// Prometheus's own rule tester against made-up series: a unit down, a unit
// in alarm (but not one that went silent with its lamp lit), maintenance due.
#include "GatewayFixture.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace gateway_test;

TEST(AlertRules, FireForTheUnitsTheyNameAndNoOthers)
{
    const QString promtool = program(QStringLiteral("promtool"));
    ASSERT_FALSE(promtool.isEmpty()) << "promtool is not installed (Debian package prometheus)";
    QProcess check;
    check.setWorkingDirectory(QStringLiteral(R47_SOURCE_DIR "/packaging/prometheus"));
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(promtool, {QStringLiteral("test"), QStringLiteral("rules"), QStringLiteral("r47-alerts.test.yml")});
    ASSERT_TRUE(check.waitForFinished(30000));
    const QByteArray out = check.readAll();
    EXPECT_EQ(check.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("SUCCESS")) << out.toStdString();
}
