#include "fleet/SerialLineLink.h"

#include "modbus/ModbusConnection.h"

TLinkDescription TSerialLineLink::describe(const TModbusConnection& line)
{
    TLinkDescription d;
    d.transport = TLinkDescription::TTransport::serial;
    d.serialPort = line.Port();
    d.baud = line.BaudRate() == brCustom ? line.CustomBaudRate() : baudRateValue(line.BaudRate());
    d.parity = line.Parity();
    d.dataBits = line.DataBits();
    d.stopBits = line.StopBits();
    d.framing = line.TransmissionMode();
    return d;
}

void TSerialLineLink::applyTo(const TLinkDescription& d, TModbusConnection& line)
{
    line.SetPort(d.serialPort);
    // A rate of the enumeration is kept as its ordinal (the settings file's
    // form); any other one as the custom rate.
    TBaudRate rate = brCustom;
    for (int r = br110; r < brCustom; ++r)
        if (baudRateValue(static_cast<TBaudRate>(r)) == d.baud)
            rate = static_cast<TBaudRate>(r);
    if (rate == brCustom)
        line.SetCustomBaudRate(d.baud);
    line.SetBaudRate(rate);
    line.SetParity(d.parity);
    line.SetDataBits(d.dataBits);
    line.SetStopBits(d.stopBits);
    line.SetTransmissionMode(d.framing);
}
