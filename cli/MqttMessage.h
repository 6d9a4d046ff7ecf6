#pragma once
// One message for the broker, kept as bytes until it is handed to the library.
#include <QByteArray>

struct TMqttMessage {
    QByteArray topic;
    QByteArray payload;
    bool retained = false;
    int qos = 1;

    bool operator==(const TMqttMessage&) const = default;
};
