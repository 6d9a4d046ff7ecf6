/*
 * Checks the metrics endpoint end to end against a real Prometheus, and checks that it refuses bad
 * listen requests. The first test serves rendered text for two units, writes a config that scrapes
 * that port every second, and starts the prometheus binary on a free port with a temporary store.
 * It then polls the query API until r47_up has one series per unit and compares labels and values.
 */
#include "GatewayFixture.h"
#include "cli/MetricsServer.h"
#include "cli/PrometheusText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace gateway_test;

// A real Prometheus scrapes the endpoint every second and answers its query
// API with one r47_up series per unit, labelled as the units are.
TEST(PrometheusScrape, ARealPrometheusHasASeriesPerUnit)
{
    const QString binary = program(QStringLiteral("prometheus"));
    ASSERT_FALSE(binary.isEmpty()) << "prometheus is not installed (Debian package prometheus): the endpoint is "
                                      "tested against a real one";
    // A name with quotes tests label escaping through a real scrape, and up false should yield
    // r47_up 0.
    TGatewayUnit silent = sampleUnit(QStringLiteral("Pátio \"2\""), QStringLiteral("patio-2"), 2);
    silent.up = false;
    const std::vector<TGatewayUnit> units{sampleUnit(QStringLiteral("Hospital Norte"), QStringLiteral("norte")), silent};
    TMetricsServer metrics([&] { return TPrometheusText::render(units); });
    // Port 0 lets the system pick a free port, read back with port().
    ASSERT_TRUE(metrics.listen(QStringLiteral("127.0.0.1"), 0)) << metrics.error().toStdString();
    const QByteArray page = httpGet(QStringLiteral("http://127.0.0.1:%1/metrics").arg(metrics.port()));
    EXPECT_TRUE(page.startsWith("# HELP r47_up ")) << page.left(200).toStdString();

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile config(folder.filePath(QStringLiteral("prometheus.yml")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                "scrape_configs:\n  - job_name: r47\n    static_configs:\n"
                                "      - targets: ['127.0.0.1:%1']\n")
                     .arg(metrics.port())
                     .toUtf8());
    config.close();
    const quint16 port = freePort();
    QProcess prometheus;
    prometheus.setProcessChannelMode(QProcess::MergedChannels);
    prometheus.start(binary, {QStringLiteral("--config.file=") + config.fileName(),
                              QStringLiteral("--storage.tsdb.path=") + folder.filePath(QStringLiteral("data")),
                              QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(prometheus.waitForStarted(3000));
    // The destructor stops the process on every way out of the test, including an ASSERT that
    // returns early: terminate, then kill if it has not finished within 5 s.
    struct TStop {
        QProcess& p;
        ~TStop()
        {
            p.terminate();
            if (!p.waitForFinished(5000))
                p.kill();
            p.waitForFinished(3000);
        }
    } stop{prometheus};

    QJsonArray series;
    const bool found = waitUntil([&] {
        const QByteArray answer =
            httpGet(QStringLiteral("http://127.0.0.1:%1/api/v1/query?query=r47_up").arg(port), 1000);
        series = QJsonDocument::fromJson(answer).object()[u"data"][u"result"].toArray();
        // When the count is not yet 2, the comma expression sleeps 200 ms and then yields false,
        // so the poll tries again.
        return series.size() == 2 || (QTest::qWait(200), false);
    }, 20000);
    // On timeout, the tail of Prometheus's own output is shown.
    ASSERT_TRUE(found) << prometheus.readAll().right(2000).toStdString();
    std::map<QString, QJsonObject> byUnit;
    for (const QJsonValue s : series)
        byUnit[s[u"metric"][u"unit"].toString()] = s.toObject();
    ASSERT_EQ(byUnit.count(QStringLiteral("Hospital Norte")), 1u);
    ASSERT_EQ(byUnit.count(QStringLiteral("Pátio \"2\"")), 1u);
    const QJsonObject norte = byUnit[QStringLiteral("Hospital Norte")];
    EXPECT_EQ(norte[u"metric"][u"address"].toString(), QStringLiteral("1"));
    EXPECT_EQ(norte[u"metric"][u"link"].toString(), QStringLiteral("tcp://127.0.0.1:5905"));
    // job comes from job_name in the written config.
    EXPECT_EQ(norte[u"metric"][u"job"].toString(), QStringLiteral("r47"));
    // In the query answer value[0] is the time and value[1] is the sample as a string.
    EXPECT_EQ(norte[u"value"][1].toString(), QStringLiteral("1"));
    EXPECT_EQ(byUnit[QStringLiteral("Pátio \"2\"")][u"value"][1].toString(), QStringLiteral("0"));
    EXPECT_EQ(byUnit[QStringLiteral("Pátio \"2\"")][u"metric"][u"address"].toString(), QStringLiteral("2"));

    // A converted quantity arrives as Prometheus reads it.
    const QByteArray hertz =
        httpGet(QStringLiteral("http://127.0.0.1:%1/api/v1/query?query=r47_generator_frequency_hertz").arg(port));
    const QJsonArray h = QJsonDocument::fromJson(hertz).object()[u"data"][u"result"].toArray();
    // Only the unit that is up has a frequency series, so there is exactly one.
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0][u"value"][1].toString(), QStringLiteral("60"));
}

TEST(PrometheusScrape, TheEndpointRefusesANameAndATakenPort)
{
    TMetricsServer first([] { return QByteArray(); });
    ASSERT_TRUE(first.listen(QStringLiteral("127.0.0.1"), 0));
    TMetricsServer second([] { return QByteArray(); });
    // A second listener on the port already taken must fail.
    EXPECT_FALSE(second.listen(QStringLiteral("127.0.0.1"), first.port()));
    EXPECT_TRUE(second.error().contains(QStringLiteral("cannot listen")));
    TMetricsServer named([] { return QByteArray(); });
    // A host name is refused; only a literal address is accepted.
    EXPECT_FALSE(named.listen(QStringLiteral("localhost"), 0));
    EXPECT_TRUE(named.error().contains(QStringLiteral("not an address")));
}
