// libFuzzer target for the settings file: any bytes as the file, then the four
// serial keys written. What is written reads back the same, a second write of
// the same values changes nothing, and every line of the file that holds no
// written key is still there, byte for byte.
#include "config/IniFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray before(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TIniFile file(QStringLiteral("unused.ini"));
    file.parse(before);
    if (file.bytes() != before)
        std::abort(); // nothing changed: the same bytes
    const QString section = QStringLiteral("RS232");
    const QString keys[] = {QStringLiteral("Porta"), QStringLiteral("Baudrate"), QStringLiteral("Paridade"),
                            QStringLiteral("Controle de fluxo")};
    const QString values[] = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("8"), QStringLiteral("0"),
                              QStringLiteral("0")};
    for (int i = 0; i < 4; ++i)
        file.writeString(section, keys[i], values[i]);
    const QByteArray after = file.bytes();

    TIniFile again(QStringLiteral("unused.ini"));
    again.parse(after);
    for (int i = 0; i < 4; ++i)
        if (again.readString(section, keys[i], QStringLiteral("?")) != values[i])
            std::abort();
    for (int i = 0; i < 4; ++i)
        again.writeString(section, keys[i], values[i]);
    if (again.bytes() != after)
        std::abort();

    // The user's lines: every line of the old file is in the new one, in
    // order, unless it is one of the four keys (which may be rewritten).
    const QList<QByteArray> oldLines = before.split('\n');
    const QList<QByteArray> newLines = after.split('\n');
    qsizetype j = 0;
    for (qsizetype i = 0; i < oldLines.size(); ++i) {
        QByteArray line = oldLines[i];
        const bool last = i == oldLines.size() - 1;
        const QByteArray key = line.left(line.indexOf('=')).trimmed().toLower();
        const bool ours = line.contains('=') && (key == "porta" || key == "baudrate" || key == "paridade" ||
                                                 key == "controle de fluxo");
        if (ours || (last && line.isEmpty()))
            continue;
        while (j < newLines.size() && newLines[j] != line && !(last && newLines[j] == line + '\r'))
            ++j;
        if (j == newLines.size())
            std::abort();
        ++j;
    }
    return 0;
}
