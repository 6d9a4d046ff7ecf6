/*
 * Checks the Prometheus text rendering of units: metric names in base units, label sets, what a
 * silent unit omits, label escaping, and a full pass through promtool. line builds a whole sample
 * line from a family name, the sample unit's fixed labels, any extra labels and the value, so
 * expectations match complete output lines.
 */
#include "GatewayFixture.h"
#include "cli/PrometheusText.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace gateway_test;

namespace {
// Left without its closing brace: line appends any extra labels and then closes it.
const char* const labels = R"({unit="Hospital Norte",address="1",link="tcp://127.0.0.1:5905")";

QString line(const char* family, const char* value, const char* extra = "")
{
    return QString::fromLatin1(family) + QString::fromLatin1(labels) + QString::fromLatin1(extra) + QStringLiteral("} ") +
           QString::fromLatin1(value);
}
} // namespace

TEST(PrometheusText, GivesEachQuantityInItsBaseUnitWithTheUnitsLabels)
{
    const QString text = QString::fromUtf8(
        TPrometheusText::render({sampleUnit(QStringLiteral("Hospital Norte"), QStringLiteral("hospital-norte"))}));
    // Matching whole lines means a wrong label, an extra label or an extra digit fails.
    const QStringList lines = text.split(u'\n');
    // Volts, hertz, watts (12.5 kW), pascals (4.5 bar), revolutions per second (1800 rpm).
    const QString expected[] = {
        line("r47_up", "1"),
        line("r47_generator_voltage_volts", "229", R"(,phase="UN")"),
        line("r47_generator_frequency_hertz", "60"),
        line("r47_three_phase_active_power_watts", "12500"),
        line("r47_power_factor", "-0.85", R"(,phase="total")"),
        line("r47_oil_pressure_pascals", "450000"),
        line("r47_engine_speed_revolutions_per_second", "30"),
        line("r47_battery_voltage_volts", "25.4"),
        line("r47_state_code", "20"),
        line("r47_last_reply_timestamp_seconds", "1773491213.589"),
        line("r47_requests_total", "10"),
        line("r47_timeouts_total", "2"),
        line("r47_crc_errors_total", "1"),
        line("r47_exceptions_total", "3"),
        line("r47_lamp_on", "1", R"(,lamp="alarm")"),
        line("r47_lamp_flashing", "1", R"(,lamp="alarm")"),
        line("r47_lamp_on", "1", R"(,lamp="engine")"),
        line("r47_lamp_flashing", "0", R"(,lamp="engine")"),
        // Unlit, though the warning lamp flashes whenever it is lit.
        line("r47_lamp_on", "0", R"(,lamp="warning")"),
        line("r47_lamp_flashing", "0", R"(,lamp="warning")"),
        line("r47_lamp_on", "0", R"(,lamp="mains")"),
    };
    for (const QString& e : expected)
        EXPECT_TRUE(lines.contains(e)) << e.toStdString() << "\n" << text.toStdString();
    // Each family has a single TYPE line, including one like mains voltage that has no sample
    // checked above.
    EXPECT_EQ(text.count(QStringLiteral("# TYPE r47_mains_voltage_volts gauge\n")), 1);
    EXPECT_EQ(text.count(QStringLiteral("# TYPE r47_requests_total counter\n")), 1);
}

TEST(PrometheusText, ASilentUnitShowsNoStaleValues)
{
    TGatewayUnit unit = sampleUnit(QStringLiteral("Sul"), QStringLiteral("sul"));
    // Silent: r47_up is 0 and counters remain, but measurements and the state code are left out.
    unit.up = false;
    const QString text = QString::fromUtf8(TPrometheusText::render({unit}));
    EXPECT_TRUE(text.contains(QStringLiteral("r47_up{unit=\"Sul\",address=\"1\",link=\"tcp://127.0.0.1:5905\"} 0\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("r47_timeouts_total{")));
    EXPECT_FALSE(text.contains(QStringLiteral("r47_generator_voltage_volts")));
    EXPECT_FALSE(text.contains(QStringLiteral("r47_state_code")));
}

TEST(PrometheusText, EscapesLabelValues)
{
    EXPECT_EQ(TPrometheusText::escape(QStringLiteral("a\"b\\c\nd")), QStringLiteral("a\\\"b\\\\c\\nd"));
    TGatewayUnit unit = sampleUnit(QStringLiteral("Bloco \"B\"\\2\nnovo"), QStringLiteral("b"));
    const QString text = QString::fromUtf8(TPrometheusText::render({unit}));
    EXPECT_TRUE(text.contains(QStringLiteral("r47_up{unit=\"Bloco \\\"B\\\"\\\\2\\nnovo\",")));
}

// Prometheus's own checker reads the whole exposition, two units, one of them silent.
TEST(PrometheusText, PassesPromtool)
{
    const QString promtool = program(QStringLiteral("promtool"));
    ASSERT_FALSE(promtool.isEmpty()) << "promtool is not installed (Debian package prometheus)";
    TGatewayUnit silent = sampleUnit(QStringLiteral("Pátio \"2\""), QStringLiteral("patio-2"), 2);
    silent.up = false;
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    // promtool check metrics reads the exposition from its standard input.
    check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    ASSERT_TRUE(check.waitForStarted(3000));
    check.write(TPrometheusText::render({sampleUnit(QStringLiteral("Hospital Norte"), QStringLiteral("norte")), silent}));
    // Closing stdin ends the input, so promtool can finish.
    check.closeWriteChannel();
    ASSERT_TRUE(check.waitForFinished(5000));
    const QString said = QString::fromUtf8(check.readAll());
    EXPECT_EQ(check.exitCode(), 0) << said.toStdString();
    // Any output, even a lint warning with exit code 0, fails the test.
    EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();
}
