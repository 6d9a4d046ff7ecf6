/*
 * Runs the fleet gateway: reads the registry into a roster, keeps the latest row of each unit by
 * slug, and forwards rows and events to an optional MQTT gateway and metrics server until a stop
 * signal. run starts MQTT and metrics before the first registry read, so the first units reach the
 * gateway through updateUnit, and any start failure throws before the loop runs. signalled rereads
 * the registry on SIGHUP and otherwise calls stop, which arms the stop limit and closes the MQTT
 * client with its farewell; the loop quits on closed or when the limit fires, whichever comes
 * first. readRegistry and unitUpdated keep latest holding only slugs the roster holds.
 */
#include "cli/CtlServe.h"

#include "cli/BrokerAddress.h"
#include "cli/MetricsServer.h"
#include "cli/MqttClient.h"
#include "cli/MqttGateway.h"
#include "cli/PrometheusText.h"
#include "cli/SignalWatch.h"
#include "fleet/UnitRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>

namespace {
// A password file is a line or two; anything larger is not one.
constexpr qint64 maxPasswordFileBytes = 4096;

// "none" keeps an empty list from leaving a blank field in the reload log line.
QString listed(const QStringList& slugs)
{
    return slugs.isEmpty() ? QStringLiteral("none") : slugs.join(QStringLiteral(", "));
}
} // namespace

// Single shot, armed by stop(): if the broker's close has not ended the loop within stopLimitMs
// (1800 ms), this logs and quits it anyway.
TCtlServe::TCtlServe(const TCtlOptions& options, const TGatewayLog& log) : options(options), log(log)
{
    stopLimit.setSingleShot(true);
    connect(&stopLimit, &QTimer::timeout, this, [this] {
        this->log.warning(QStringLiteral("the broker did not confirm the last messages in time; stopping anyway"));
        loop.quit();
    });
}

TCtlServe::~TCtlServe() = default;

// Without a file the password comes from R47_MQTT_PASSWORD, empty when unset. A file readable by
// group or others is warned about but still used. Reading one byte past 4096 proves the file is
// larger, so it is refused rather than cut. Only the first line counts, a trailing CR removed:
// "secret\r\nx" gives "secret".
QString TCtlServe::brokerPassword(const QString& file, const TGatewayLog& log)
{
    if (file.isEmpty())
        return QString::fromLocal8Bit(qgetenv(passwordVariable));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw TCtlError(TExitCode::fileError,
                        QStringLiteral("--mqtt-password-file %1: %2").arg(file, f.errorString()).toStdString());
    if (f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        log.warning(QStringLiteral("--mqtt-password-file %1 can be read by other users than its owner (chmod 600)")
                        .arg(file));
    const QByteArray bytes = f.read(maxPasswordFileBytes + 1);
    if (bytes.size() > maxPasswordFileBytes)
        throw TCtlError(TExitCode::fileError,
                        QStringLiteral("--mqtt-password-file %1 is too large to be a password file").arg(file).toStdString());
    QString first = QString::fromUtf8(bytes).section(u'\n', 0, 0);
    if (first.endsWith(u'\r'))
        first.chop(1);
    return first;
}

// Copies only the registry's identity fields; everything polling learns keeps its default.
TGatewayUnit TCtlServe::rowOf(const TGatewayRoster::TEntry& entry)
{
    TGatewayUnit row;
    row.name = entry.unit.name;
    row.slug = entry.slug;
    row.link = entry.unit.link;
    row.address = entry.unit.unit;
    row.keys = entry.unit.keys;
    return row;
}

TExitCode TCtlServe::run()
{
    signals_ = std::make_unique<TSignalWatch>();
    connect(signals_.get(), &TSignalWatch::arrived, this, &TCtlServe::signalled);
    // MQTT and metrics start before the registry is read, so the first read's updateUnit calls
    // reach a running gateway.
    if (!options.mqttUrl.isEmpty())
        startMqtt();
    if (options.metrics)
        startMetrics();
    readRegistry(false);
    log.info(QStringLiteral("serving %1 units from %2").arg(units.entries().size()).arg(options.fleetFile));
    loop.exec();
    log.info(QStringLiteral("stopped"));
    return TExitCode::ok;
}

void TCtlServe::startMqtt()
{
    TMqttSettings s;
    s.broker = TBrokerAddress::parse(options.mqttUrl);
    s.password = brokerPassword(options.mqttPasswordFile, log);
    // A password with no user to go with it is warned about and dropped.
    if (!s.password.isEmpty() && s.broker.user().isEmpty()) {
        log.warning(QStringLiteral("%1 is set but --mqtt names no user: the password is not used")
                        .arg(QLatin1String(passwordVariable)));
        s.password.clear();
    }
    s.caFile = options.mqttCaFile;
    // The process id makes two serve processes on one host use different client ids.
    s.clientId = QStringLiteral("r47ctl-serve-%1").arg(QCoreApplication::applicationPid());
    const TGatewayTopics topics(options.mqttPrefix);
    // The will makes the broker publish "offline" on the gateway's availability topic if the
    // connection ends without the farewell.
    s.will = {topics.gatewayAvailability(), TMqttGateway::offline, true, 1};
    client = std::make_unique<TMqttClient>(s);
    TMqttGatewayOptions g{topics, options.haDiscovery, options.allowKeys, s.broker.user()};
    mqtt = std::make_unique<TMqttGateway>(*client, g, log);
    // Goes through the member pressKey at call time, so the owner may set it after run starts;
    // while it is unset, key presses are dropped.
    mqtt->pressKey = [this](const QString& slug, std::uint8_t code) {
        if (pressKey)
            pressKey(slug, code);
    };
    const QString where = s.broker.text() + (s.broker.user().isEmpty() ? QString() : QStringLiteral(" as ") + s.broker.user());
    connect(client.get(), &TMqttClient::connected, this, [this, where] {
        log.notice(QStringLiteral("connected to the broker %1").arg(where));
    });
    connect(client.get(), &TMqttClient::disconnected, this, [this](const QString& reason) {
        log.warning(QStringLiteral("lost the broker (%1); reconnecting, the latest state of every unit kept").arg(reason));
    });
    connect(client.get(), &TMqttClient::refused, this, [this](const QString& reason) {
        log.error(QStringLiteral("the broker refused the connection: %1").arg(reason));
    });
    if (options.allowKeys && s.broker.user().isEmpty())
        log.warning(QStringLiteral("--allow-keys without a broker user: every key message will be refused"));
    if (!client->start())
        throw TCtlError(TExitCode::usage, client->error().toStdString());
    mqtt->start();
    log.info(QStringLiteral("publishing to %1 under %2/").arg(where, options.mqttPrefix));
}

void TCtlServe::startMetrics()
{
    // The text is rendered from rows() on each request, so every scrape sees the latest state.
    metrics = std::make_unique<TMetricsServer>([this] { return TPrometheusText::render(rows()); });
    if (!metrics->listen(options.metricsHost, options.metricsPort))
        throw TCtlError(TExitCode::usage, metrics->error().toStdString());
    // An IPv6 address is put in brackets for the URL; the port shown is the one the server
    // reports.
    log.info(QStringLiteral("metrics on http://%1:%2/metrics")
                 .arg(options.metricsHost.contains(u':') ? u'[' + options.metricsHost + u']' : options.metricsHost)
                 .arg(metrics->port()));
}

void TCtlServe::readRegistry(bool reload)
{
    // A registry that went missing or is damaged empties nothing: the units
    // in force are kept until a good file is read.
    TUnitRegistry registry;
    // A missing file becomes an unreadable load, so it takes the same path as a damaged one:
    // thrown on the first read, logged and ignored on a reload.
    const TUnitRegistry::TLoad load = QFileInfo::exists(options.fleetFile)
                                          ? registry.load(options.fleetFile)
                                          : TUnitRegistry::TLoad{TUnitRegistry::TLoadStatus::unreadable,
                                                                 QStringLiteral("--fleet %1: no such file").arg(options.fleetFile)};
    if (!load.ok()) {
        if (!reload)
            throw TCtlError(TExitCode::fileError, load.message.toStdString());
        log.error(QStringLiteral("registry not reloaded, the units in force kept: %1").arg(load.message));
        return;
    }
    // Removed slugs leave latest and the MQTT gateway before added and changed ones are published.
    const TGatewayRoster::TChanges changes = units.apply(registry.units());
    for (const QString& slug : changes.removed) {
        latest.erase(slug);
        if (mqtt)
            mqtt->removeUnit(slug);
    }
    // find is expected to succeed, as apply has just put these slugs in the roster. A changed unit
    // on the same link and address keeps its polled row with only name and keys refreshed; a new
    // link or address starts again from rowOf.
    for (const QString& slug : changes.added + changes.changed) {
        const TGatewayRoster::TEntry* entry = units.find(slug);
        TGatewayUnit row = rowOf(*entry);
        const auto old = latest.find(slug);
        if (old != latest.end() && old->second.link == row.link && old->second.address == row.address) {
            // Same line and address: what was learned of it still holds.
            TGatewayUnit kept = old->second;
            kept.name = row.name;
            kept.keys = row.keys;
            row = kept;
        }
        latest[slug] = row;
        if (mqtt)
            mqtt->updateUnit(row);
    }
    if (reload)
        log.notice(QStringLiteral("registry reloaded: added %1; removed %2; changed %3")
                       .arg(listed(changes.added), listed(changes.removed), listed(changes.changed)));
    // The owner is told after latest is filled, with all units added on the first read.
    if (onUnitsChanged)
        onUnitsChanged(changes, units);
}

void TCtlServe::unitUpdated(const TGatewayUnit& unit)
{
    if (!units.find(unit.slug))
        return; // removed by a reload while its reply was on the way
    latest[unit.slug] = unit;
    if (mqtt)
        mqtt->updateUnit(unit);
}

void TCtlServe::unitEvent(const TGatewayEvent& event)
{
    log.notice(QStringLiteral("%1: %2 (%3)")
                   .arg(event.unitName, QLatin1String(TGatewayEvent::kindName(event.kind)), event.stateText));
    if (mqtt)
        mqtt->publishEvent(event);
}

// Rows follow the roster's order; a slug with no row in latest is skipped.
std::vector<TGatewayUnit> TCtlServe::rows() const
{
    std::vector<TGatewayUnit> out;
    for (const TGatewayRoster::TEntry& e : units.entries()) {
        const auto it = latest.find(e.slug);
        if (it != latest.end())
            out.push_back(it->second);
    }
    return out;
}

// SIGHUP is ignored once stopping. readRegistry already logs a bad file; the catch keeps any other
// exception from a reload from ending serve, and the units in force stay.
void TCtlServe::signalled(int number)
{
    if (number == SIGHUP) {
        if (stopping)
            return;
        log.info(QStringLiteral("SIGHUP: reading the registry again"));
        try {
            readRegistry(true);
        } catch (const std::exception& e) {
            log.error(QStringLiteral("registry not reloaded, the units in force kept: %1").arg(QString::fromUtf8(e.what())));
        }
        return;
    }
    // Every signal other than SIGHUP stops; it is named SIGTERM when it is one, else SIGINT.
    log.info(QStringLiteral("%1: stopping").arg(number == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT")));
    stop();
}

// Runs once. The limit is armed first, so even a close that never reports closed ends within 1800
// ms, leaving the 1200 ms farewell wait room inside it; without a client the loop quits at once.
void TCtlServe::stop()
{
    if (stopping)
        return;
    stopping = true;
    stopLimit.start(stopLimitMs);
    if (!client) {
        loop.quit();
        return;
    }
    connect(client.get(), &TMqttClient::closed, &loop, &QEventLoop::quit);
    client->close(mqtt->farewell(), farewellWaitMs);
}
