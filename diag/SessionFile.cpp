#include "diag/SessionFile.h"

#include "link/Crc16.h"

#include <QFile>
#include <QIODevice>
#include <QTimeZone>

#include <optional>

namespace {
// Larger than any recording a person makes (an hour of a fast poll is a few
// megabytes); a bigger file is not a session of this program.
constexpr qint64 maxFileSize = 256ll * 1024 * 1024;

const char* kindWord(TFrameKind kind)
{
    switch (kind) {
    case TFrameKind::sent: return "sent";
    case TFrameKind::received: return "received";
    case TFrameKind::noReply: return "noreply";
    }
    return "?";
}

bool parseKind(const QByteArray& word, TFrameKind& kind)
{
    if (word == "sent")
        kind = TFrameKind::sent;
    else if (word == "received")
        kind = TFrameKind::received;
    else if (word == "noreply")
        kind = TFrameKind::noReply;
    else
        return false;
    return true;
}

bool parseDecimal(const QByteArray& text, qint64& value)
{
    if (text.isEmpty() || text.size() > 15)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

std::uint16_t lineCheck(const QByteArray& text)
{
    return CRC16(reinterpret_cast<const std::uint8_t*>(text.constData()), static_cast<std::size_t>(text.size()));
}

// The text of a checked line, or nothing when its check is missing or wrong.
std::optional<QByteArray> verified(const QByteArray& line)
{
    // "<text> *XXXX"
    if (line.size() < 6 || line.at(line.size() - 6) != ' ' || line.at(line.size() - 5) != '*')
        return std::nullopt;
    bool ok = false;
    const uint check = line.right(4).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    const QByteArray text = line.left(line.size() - 6);
    if (lineCheck(text) != check)
        return std::nullopt;
    return text;
}
} // namespace

QByteArray TSessionFile::checked(const QByteArray& text)
{
    return text + " *" + QByteArray::number(lineCheck(text), 16).toUpper().rightJustified(4, '0') + '\n';
}

QByteArray TSessionFile::headerText(const THeader& h)
{
    QByteArray out = magic + ' ' + QByteArray::number(version) + '\n';
    out += "# R47 Series Remote: frames of one link with their times; format in the README\n";
    out += checked(QByteArray("link: ") + (h.link == TLink::tcp ? "tcp" : "serial"));
    out += checked(QByteArray("framing: ") + (h.framing == TFraming::rtu ? "rtu" : "ascii"));
    out += checked("unit: " + QByteArray::number(h.unit));
    out += checked("start: " +
                   QDateTime::fromMSecsSinceEpoch(h.startMs, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1());
    out += checked("program: " + h.program.toUtf8());
    return out;
}

QByteArray TSessionFile::eventLine(const TEvent& e)
{
    QByteArray text = QByteArray::number(e.offsetMs) + ' ' + kindWord(e.kind);
    if (!e.bytes.empty()) {
        text += ' ';
        text += QByteArray(reinterpret_cast<const char*>(e.bytes.data()), static_cast<qsizetype>(e.bytes.size()))
                    .toHex(' ')
                    .toUpper();
    }
    return checked(text);
}

QByteArray TSessionFile::endLine(std::size_t eventCount)
{
    return checked("end " + QByteArray::number(static_cast<qulonglong>(eventCount)));
}

TSessionFile::TContents TSessionFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TContents c;
        c.error = QStringLiteral("Não foi possível abrir %1: %2").arg(path, file.errorString());
        return c;
    }
    return read(file);
}

TSessionFile::TContents TSessionFile::read(QIODevice& device)
{
    TContents c;
    if (device.size() > maxFileSize) {
        c.error = QStringLiteral("O arquivo é grande demais para ser uma gravação de sessão.");
        return c;
    }
    const QByteArray all = device.readAll();
    if (all.isEmpty()) {
        c.error = QStringLiteral("O arquivo está vazio: não é uma gravação de sessão.");
        return c;
    }
    QList<QByteArray> lines = all.split('\n');
    // The piece after the last line end: empty when the file ends with one.
    const bool lastCut = !lines.constLast().isEmpty();
    if (!lastCut)
        lines.removeLast();

    const QByteArray first = lines.constFirst().trimmed();
    if (!first.startsWith(magic + ' ')) {
        c.error = QStringLiteral("O arquivo não é uma gravação de sessão do R47 Series Remote.");
        return c;
    }
    qint64 fileVersion = 0;
    if (!parseDecimal(first.mid(magic.size() + 1), fileVersion) || fileVersion < 1) {
        c.error = QStringLiteral("A primeira linha do arquivo não diz a versão do formato.");
        return c;
    }
    if (fileVersion > version) {
        c.error = QStringLiteral("A gravação usa a versão %1 do formato; este programa lê até a versão %2. "
                                 "Atualize o programa para reproduzi-la.")
                      .arg(fileVersion)
                      .arg(version);
        return c;
    }

    enum Needed { link = 1, framing = 2, unit = 4, start = 8, program = 16, all5 = 31 };
    int found = 0;
    const auto stop = [&](int lineNumber, const QString& reason) {
        c.stopLine = lineNumber;
        c.stopReason = reason;
        if (found != all5)
            c.error = QStringLiteral("O cabeçalho da gravação está danificado (linha %1: %2).").arg(lineNumber).arg(reason);
    };
    qint64 lastOffset = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const std::optional<QByteArray> text = verified(line);
        if (!text) {
            stop(number, lastCut && i == lines.size() - 1
                             ? QStringLiteral("linha incompleta, o arquivo termina no meio dela")
                             : QStringLiteral("linha danificada, a verificação não confere"));
            return c;
        }
        if (found != all5) {
            const qsizetype colon = text->indexOf(": ");
            if (colon <= 0) {
                stop(number, QStringLiteral("falta o cabeçalho antes dos eventos"));
                return c;
            }
            const QByteArray key = text->left(colon);
            const QByteArray value = text->mid(colon + 2);
            bool ok = true;
            if (key == "link") {
                ok = value == "tcp" || value == "serial";
                c.header.link = value == "tcp" ? TLink::tcp : TLink::serial;
                found |= link;
            } else if (key == "framing") {
                ok = value == "rtu" || value == "ascii";
                c.header.framing = value == "rtu" ? TFraming::rtu : TFraming::ascii;
                found |= framing;
            } else if (key == "unit") {
                qint64 u = 0;
                ok = parseDecimal(value, u) && u <= 247;
                c.header.unit = static_cast<std::uint8_t>(u);
                found |= unit;
            } else if (key == "start") {
                const QDateTime t = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
                ok = t.isValid();
                c.header.startMs = t.toMSecsSinceEpoch();
                found |= start;
            } else if (key == "program") {
                c.header.program = QString::fromUtf8(value);
                found |= program;
            } // a key this version does not know is passed over
            if (!ok) {
                stop(number, QStringLiteral("valor \"%1\" de \"%2\" não é válido")
                                 .arg(QString::fromUtf8(value), QString::fromUtf8(key)));
                return c;
            }
            continue;
        }
        const QList<QByteArray> words = text->split(' ');
        if (words.size() == 2 && words[0] == "end") {
            qint64 count = 0;
            if (!parseDecimal(words[1], count) || count != static_cast<qint64>(c.events.size())) {
                stop(number, QStringLiteral("a marca de fim conta %1 eventos, mas %2 foram lidos")
                                 .arg(QString::fromLatin1(words[1]))
                                 .arg(c.events.size()));
                return c;
            }
            c.ended = true;
            return c;
        }
        TEvent e;
        bool ok = words.size() >= 2 && parseDecimal(words[0], e.offsetMs) && parseKind(words[1], e.kind);
        for (qsizetype w = 2; ok && w < words.size(); ++w) {
            bool hexOk = false;
            const uint b = words[w].toUInt(&hexOk, 16);
            ok = hexOk && words[w].size() == 2 && b <= 0xFF;
            e.bytes.push_back(static_cast<std::uint8_t>(b));
        }
        if (ok)
            ok = (e.kind == TFrameKind::noReply) == e.bytes.empty();
        if (!ok) {
            stop(number, QStringLiteral("evento ilegível"));
            return c;
        }
        if (e.offsetMs < lastOffset) {
            stop(number, QStringLiteral("o tempo do evento volta para trás"));
            return c;
        }
        lastOffset = e.offsetMs;
        c.events.push_back(std::move(e));
    }
    if (found != all5) {
        stop(static_cast<int>(lines.size() + 1), QStringLiteral("o arquivo termina antes do fim do cabeçalho"));
        return c;
    }
    c.stopLine = static_cast<int>(lines.size() + 1);
    c.stopReason = QStringLiteral("o arquivo termina sem a marca de fim (gravação interrompida ou arquivo truncado)");
    return c;
}

QString TSessionFile::stopText(const TContents& c)
{
    if (c.ended)
        return {};
    return QStringLiteral("Gravação lida até a linha %1: %2.").arg(c.stopLine).arg(c.stopReason);
}
