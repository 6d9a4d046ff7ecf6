#pragma once
// The fleet in Prometheus's text exposition format (version 0.0.4): one
// family per quantity, in base units (volts, amperes, hertz, watts, pascals,
// seconds, joules), counters ending in _total, every sample labelled with
// the unit's name, address and line. Values come from the same decode as
// "r47ctl status --json", converted, never read from registers twice.
#include "cli/GatewayUnit.h"

#include <QByteArray>
#include <QString>

#include <vector>

class TPrometheusText {
public:
    static constexpr const char* contentType = "text/plain; version=0.0.4; charset=utf-8";

    static QByteArray render(const std::vector<TGatewayUnit>& units);
    // A label value between its quotes: backslash, double quote and line feed escaped.
    static QString escape(const QString& value);
    // A number as the format writes it: shortest round trip, NaN and +Inf by name.
    static QByteArray number(double value);
};
