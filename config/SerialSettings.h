#pragma once
#include <QString>
#include <QStringList>

class TIniFile;

// The four serial settings kept in the settings file, as ordinals of the
// connection's enumerations (baud rate 0..15, parity 0..2, flow control 0..3).
struct TSerialSettings {
    static constexpr const char* section = "RS232";

    QString port = QStringLiteral("COM1");
    int baudRate = 8; // 19200
    int parity = 0;
    int flowControl = 0;

    // Missing keys give the defaults. A value that is not a decimal ordinal of
    // its enumeration gives the default too, and a message in `problems`.
    static TSerialSettings read(const TIniFile& file, QStringList* problems);
    void write(TIniFile& file) const;

    // The serial master's strict (silence-only) frame end, in the same
    // section; absent means off. Only "1" reads as on.
    static constexpr const char* strictFrameEndKey = "Fim de quadro so por silencio";
    static bool readStrictFrameEnd(const TIniFile& file);
    static void writeStrictFrameEnd(TIniFile& file, bool on);

    // The serial master's "Echo Query Before Reply" (a two-wire adapter that
    // repeats each request), in the same section; absent means off.
    static constexpr const char* echoQueryKey = "Eco do pedido antes da resposta";
    static bool readEchoQuery(const TIniFile& file);
    static void writeEchoQuery(TIniFile& file, bool on);

    bool operator==(const TSerialSettings&) const = default;
};
