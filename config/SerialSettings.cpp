/*
 * Reads and writes the serial link's settings in the "RS232" section of a TIniFile, each as a
 * decimal or literal string. read takes every key on its own, so one bad value costs only that key
 * and adds a message to `problems` when it is not null. The two switches read as on only for the
 * text "1", ignoring surrounding blanks.
 */
#include "config/SerialSettings.h"

#include "config/IniFile.h"

namespace {
// A missing key yields the default's own text, which always parses and passes. Anything else must
// be a base-10 integer from 0 to `last`: with last 15, "16", "-1", "0x8" or "abc" fall back to the
// default and add one message naming the text, key, file, range and default.
int readOrdinal(const TIniFile& file, const char* key, int defaultValue, int last, QStringList* problems)
{
    const QString text = file.readString(TSerialSettings::section, key, QString::number(defaultValue));
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok && value >= 0 && value <= last)
        return value;
    if (problems)
        problems->append(QStringLiteral("O valor \"%1\" da chave \"%2\" em %3 não é válido (de 0 a %4); "
                                        "foi usado o valor padrão %5.")
                             .arg(text, QString::fromLatin1(key), file.path())
                             .arg(last)
                             .arg(defaultValue));
    return defaultValue;
}
} // namespace

TSerialSettings TSerialSettings::read(const TIniFile& file, QStringList* problems)
{
    TSerialSettings s;
    // The port name is taken as written; nothing here checks it.
    s.port = file.readString(section, QStringLiteral("Porta"), s.port);
    s.baudRate = readOrdinal(file, "Baudrate", s.baudRate, 15, problems);
    s.parity = readOrdinal(file, "Paridade", s.parity, 2, problems);
    s.flowControl = readOrdinal(file, "Controle de fluxo", s.flowControl, 3, problems);
    return s;
}

void TSerialSettings::write(TIniFile& file) const
{
    file.writeString(section, QStringLiteral("Porta"), port);
    file.writeString(section, QStringLiteral("Baudrate"), QString::number(baudRate));
    file.writeString(section, QStringLiteral("Paridade"), QString::number(parity));
    file.writeString(section, QStringLiteral("Controle de fluxo"), QString::number(flowControl));
}

bool TSerialSettings::readStrictFrameEnd(const TIniFile& file)
{
    // " 1 " reads as on after trimming; "true", "2" or an empty value read as off.
    return file.readString(section, QString::fromLatin1(strictFrameEndKey), QStringLiteral("0")).trimmed()
        == QLatin1String("1");
}

void TSerialSettings::writeStrictFrameEnd(TIniFile& file, bool on)
{
    file.writeString(section, QString::fromLatin1(strictFrameEndKey), on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TSerialSettings::readEchoQuery(const TIniFile& file)
{
    return file.readString(section, QString::fromLatin1(echoQueryKey), QStringLiteral("0")).trimmed()
        == QLatin1String("1");
}

void TSerialSettings::writeEchoQuery(TIniFile& file, bool on)
{
    file.writeString(section, QString::fromLatin1(echoQueryKey), on ? QStringLiteral("1") : QStringLiteral("0"));
}
