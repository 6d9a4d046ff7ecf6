#pragma once
// Home Assistant's MQTT discovery for one unit: a retained config message per
// sensor under homeassistant/sensor/<node>/<object>/config, each reading its
// value out of the unit's state JSON, all naming the same device, so the
// controller appears as one device with its measurements, state and lamps.
// Available only while both the gateway and the unit are.
#include "cli/GatewayTopics.h"
#include "cli/GatewayUnit.h"
#include "cli/MqttMessage.h"

#include <vector>

class THaDiscovery {
public:
    static constexpr const char* discoveryPrefix = "homeassistant";

    static std::vector<TMqttMessage> configs(const TGatewayTopics& topics, const TGatewayUnit& unit);
    // Empty retained payloads on the same topics: Home Assistant removes the entities.
    static std::vector<TMqttMessage> removals(const TGatewayTopics& topics, const QString& slug);

private:
    static QByteArray configTopic(const TGatewayTopics& topics, const QString& slug, const char* object);
};
