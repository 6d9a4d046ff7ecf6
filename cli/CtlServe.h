#pragma once
// "r47ctl serve": the fleet gateway in the foreground, for systemd. It reads
// the registry, publishes what it learns of each unit to an MQTT broker and
// on a Prometheus endpoint, logs one line per event to standard error, reads
// the registry again on SIGHUP (only the units added, removed or changed are
// touched) and on SIGTERM or SIGINT says "offline" and ends with 0 within
// two seconds.
//
// Polling is not done here: whoever owns the units' sessions is told the
// roster (onUnitsChanged) and feeds back unitUpdated() and unitEvent(), and
// presses keys through pressKey.
#include "cli/CtlError.h"
#include "cli/CtlOptions.h"
#include "cli/GatewayEvent.h"
#include "cli/GatewayLog.h"
#include "cli/GatewayRoster.h"
#include "cli/GatewayUnit.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class TMetricsServer;
class TMqttClient;
class TMqttGateway;
class TSignalWatch;

class TCtlServe : public QObject {
    Q_OBJECT
public:
    // From SIGTERM to the end: the last words' acknowledgements are waited
    // for this long, and the whole stop never takes longer than stopLimitMs.
    static constexpr int farewellWaitMs = 1200;
    static constexpr int stopLimitMs = 1800;
    static constexpr const char* passwordVariable = "R47_MQTT_PASSWORD";

    TCtlServe(const TCtlOptions& options, const TGatewayLog& log);
    ~TCtlServe() override;

    // Until SIGTERM or SIGINT (ok). Throws TCtlError when it cannot start: the
    // registry unreadable, the metrics address taken, the CA file unusable.
    TExitCode run();

    // From the fleet's poller: the unit's row (matched by slug) and its events.
    void unitUpdated(const TGatewayUnit& unit);
    void unitEvent(const TGatewayEvent& event);
    const TGatewayRoster& roster() const { return units; }

    // Told the changes after the first read (all units added) and after each reload.
    std::function<void(const TGatewayRoster::TChanges&, const TGatewayRoster&)> onUnitsChanged;
    std::function<void(const QString& slug, std::uint8_t code)> pressKey;

    // The broker password: the first line of the file, else the environment; empty: none.
    static QString brokerPassword(const QString& file, const TGatewayLog& log);
    // The gateway's row of a registry unit before its first poll: silent, no blocks.
    static TGatewayUnit rowOf(const TGatewayRoster::TEntry& entry);

private:
    void startMqtt();
    void startMetrics();
    void readRegistry(bool reload);
    void signalled(int number);
    void stop();
    std::vector<TGatewayUnit> rows() const;

    const TCtlOptions& options;
    const TGatewayLog& log;
    TGatewayRoster units;
    std::map<QString, TGatewayUnit> latest; // by slug
    std::unique_ptr<TSignalWatch> signals_;
    std::unique_ptr<TMqttClient> client;
    std::unique_ptr<TMqttGateway> mqtt;
    std::unique_ptr<TMetricsServer> metrics;
    QEventLoop loop;
    QTimer stopLimit;
    bool stopping = false;
};
