/*
 * Writes and reads session recordings: a magic line with the format version, checked "key: value"
 * header lines, checked event lines of offset, kind and hex bytes, then an "end N" line. Each
 * checked line ends in a space, an asterisk and four hex digits of the CRC16 of its text. read
 * goes through the lines once: it requires the magic word and a version no newer than this one,
 * gathers header keys until link, framing, unit, start and program are all seen, then reads
 * events. At the first bad line it stops and returns what it has with the line and reason; only
 * damage before the header is complete also sets an error.
 */
#include "diag/SessionFile.h"

#include "files/InputFile.h"
#include "files/LineReader.h"
#include "link/Crc16.h"
#include "link/GatewayConnection.h"

#include <QIODevice>
#include <QTimeZone>

#include <optional>

// A TCP "received" line carries one read of the gateway connection as hex,
// three characters a byte: the longest line a recording holds.
static_assert(TSessionFile::limits.maxLineLength >= 3 * TGatewayConnection::maxReadBatch + 64,
              "a recorded TCP read must fit on one line");

namespace {
// Its words must stay those parseKind accepts, or recorded events become unreadable; the question
// mark is reached only for a value outside the enum.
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

// No sign, spaces or empty text; at most 15 digits, so the value (under 10^15) cannot overflow
// qint64. On failure 'value' may hold a partial number.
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

// The version after the magic word: digits only, leading zeros dropped; nothing
// when it is no number or zero.
std::optional<QByteArray> versionText(const QByteArray& text)
{
    // "0003" gives "3"; "0", "000" and "3a" give nothing.
    if (text.isEmpty())
        return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    qsizetype zeros = 0;
    while (zeros < text.size() && text[zeros] == '0')
        ++zeros;
    if (zeros == text.size())
        return std::nullopt;
    return text.mid(zeros);
}

std::uint16_t lineCheck(const QByteArray& text)
{
    // Covers the text alone, without the check suffix or the line end, the same bytes verified and
    // checked use.
    return CRC16(reinterpret_cast<const std::uint8_t*>(text.constData()), static_cast<std::size_t>(text.size()));
}

// The text of a checked line, or nothing when its check is missing or wrong.
std::optional<QByteArray> verified(const QByteArray& line)
{
    // "<text> *XXXX"
    if (line.size() < 6 || line.at(line.size() - 6) != ' ' || line.at(line.size() - 5) != '*')
        return std::nullopt;
    // The last four characters; "5 noreply *XXXX" yields "5 noreply" only when XXXX is the CRC16
    // of that text.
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
    // Upper-case and zero-padded to four digits, so verified's fixed offsets hold: a check of 0x3F
    // is written "003F".
    return text + " *" + QByteArray::number(lineCheck(text), 16).toUpper().rightJustified(4, '0') + '\n';
}

QByteArray TSessionFile::headerText(const THeader& h)
{
    // The magic line carries no check; read trims it and compares the magic word plus a space. The
    // comment line after it is skipped by read as any line starting with '#'.
    QByteArray out = magic + ' ' + QByteArray::number(version) + '\n';
    out += "# R47 Series Remote: frames of one link with their times; format in the README\n";
    out += checked(QByteArray("link: ") + (h.link == TLink::tcp ? "tcp" : "serial"));
    out += checked(QByteArray("framing: ") + (h.framing == TFraming::rtu ? "rtu" : "ascii"));
    out += checked("unit: " + QByteArray::number(h.unit));
    // Before the last of the keys every version needs, so that a reader that
    // does not know it passes it over as a header key.
    if (h.link == TLink::serial)
        out += checked(QByteArray("echo: ") + (h.echoQuery ? "on" : "off"));
    // Written only when positive, since read rejects zero for these keys.
    if (h.pollMs > 0)
        out += checked("poll: " + QByteArray::number(h.pollMs));
    if (h.timeoutMs > 0)
        out += checked("timeout: " + QByteArray::number(h.timeoutMs));
    // UTC with milliseconds, in the ISO form read parses back.
    out += checked("start: " +
                   QDateTime::fromMSecsSinceEpoch(h.startMs, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1());
    out += checked("program: " + h.program.toUtf8());
    return out;
}

QByteArray TSessionFile::eventLine(const TEvent& e)
{
    // Offset, kind word, then each byte as two upper-case hex digits separated by spaces; a
    // noreply event has no bytes, which read also requires.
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
    TInputFile file(path);
    if (!file.open()) {
        TContents c;
        c.error = QStringLiteral("Não foi possível abrir o arquivo %1: %2.").arg(path, file.failure().reason());
        return c;
    }
    // Each read overload feeds the same parser; the failure callback is asked for its reason only
    // when a read fails.
    TLineReader lines([&file](char* data, qint64 size) { return file.read(data, size); }, limits.maxLineLength);
    return read(lines, limits, [&file] { return file.failure().reason(); });
}

TSessionFile::TContents TSessionFile::read(QIODevice& device, const TLimits& bounds)
{
    TLineReader lines([&device](char* data, qint64 size) { return device.read(data, size); }, bounds.maxLineLength);
    return read(lines, bounds, [&device] { return device.errorString(); });
}

TSessionFile::TContents TSessionFile::read(TLineReader& lines, const TLimits& bounds,
                                           const std::function<QString()>& failure)
{
    TContents c;
    QByteArray line;
    // A first line that was too long cannot be the magic line; a cut one is accepted, as the file
    // may hold only that line without its line end.
    switch (lines.next(line)) {
    case TLineReader::TStatus::end:
        c.error = QStringLiteral("O arquivo está vazio: não é uma gravação de sessão.");
        return c;
    case TLineReader::TStatus::failed:
        c.error = QStringLiteral("Não foi possível ler o arquivo: %1.").arg(failure());
        return c;
    case TLineReader::TStatus::tooLong:
        c.error = QStringLiteral("O arquivo não é uma gravação de sessão do R47 Series Remote.");
        return c;
    case TLineReader::TStatus::line:
    case TLineReader::TStatus::cutLine:
        break;
    }
    const QByteArray first = line.trimmed();
    if (!first.startsWith(magic + ' ')) {
        c.error = QStringLiteral("O arquivo não é uma gravação de sessão do R47 Series Remote.");
        return c;
    }
    const std::optional<QByteArray> fileVersion = versionText(first.mid(magic.size() + 1));
    if (!fileVersion) {
        c.error = QStringLiteral("A primeira linha do arquivo não diz a versão do formato.");
        return c;
    }
    // Too many digits to read is a version far newer than this one.
    qint64 number = 0;
    // A version parseDecimal cannot read (over 15 digits) counts as newer than this one, and gets
    // the same message as version plus one.
    if (!parseDecimal(*fileVersion, number) || number > version) {
        c.error = QStringLiteral("A gravação usa a versão %1 do formato; este programa lê até a versão %2. "
                                 "Atualize o programa para reproduzi-la.")
                      .arg(QString::fromLatin1(*fileVersion))
                      .arg(version);
        return c;
    }

    // One bit per key every file must have; all5 is the five bits together. echo, poll and timeout
    // are optional and not counted.
    enum Needed { link = 1, framing = 2, unit = 4, start = 8, program = 16, all5 = 31 };
    int found = 0;
    // The line and reason are always kept; the error is set only while the header is incomplete,
    // so damage among the events leaves the events read so far as a usable partial recording that
    // stopText describes.
    const auto stop = [&](int lineNumber, const QString& reason) {
        c.stopLine = lineNumber;
        c.stopReason = reason;
        if (found != all5)
            c.error = QStringLiteral("O cabeçalho da gravação está danificado (linha %1: %2).").arg(lineNumber).arg(reason);
    };
    qint64 lastOffset = 0;
    int lineNumber = 1;
    // One byte per line end is added; with CRLF ends the carriage return is already inside the
    // line's size.
    qint64 taken = line.size() + 1; // bytes of the lines read so far, line ends included
    for (;;) {
        const TLineReader::TStatus status = lines.next(line);
        ++lineNumber;
        taken += line.size() + 1;
        if (status == TLineReader::TStatus::end)
            break;
        if (status == TLineReader::TStatus::tooLong) {
            stop(lineNumber, QStringLiteral("linha longa demais (mais de %1 caracteres), não é uma linha de gravação")
                                 .arg(bounds.maxLineLength));
            return c;
        }
        if (status == TLineReader::TStatus::failed) {
            stop(lineNumber, QStringLiteral("erro de leitura (%1)").arg(failure()));
            return c;
        }
        // Checked after the line is read, so the line that crosses the limit is not used; a limit
        // of an exact number of MiB is shown in MiB, any other in bytes.
        if (taken > bounds.maxBytes) {
            constexpr qint64 mib = 1024 * 1024;
            stop(lineNumber, QStringLiteral("o arquivo passa do limite de %1 de uma gravação; o resto não foi lido")
                                 .arg(bounds.maxBytes % mib == 0 ? QStringLiteral("%1 MiB").arg(bounds.maxBytes / mib)
                                                                 : QStringLiteral("%1 bytes").arg(bounds.maxBytes)));
            return c;
        }
        // Dropped before the check, so CRLF files verify as LF ones do.
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank and '#' lines are skipped in header and events alike.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const std::optional<QByteArray> text = verified(line);
        if (!text) {
            // A line cut at the end of the file is reported as truncated rather than damaged.
            stop(lineNumber, status == TLineReader::TStatus::cutLine
                                 ? QStringLiteral("linha incompleta, o arquivo termina no meio dela")
                                 : QStringLiteral("linha danificada, a verificação não confere"));
            return c;
        }
        // Until the five keys are found every line must be "key: value"; an event line has no ":
        // ", so events before a complete header stop here. A repeated key takes its last value.
        if (found != all5) {
            const qsizetype colon = text->indexOf(": ");
            if (colon <= 0) {
                stop(lineNumber, QStringLiteral("falta o cabeçalho antes dos eventos"));
                return c;
            }
            const QByteArray key = text->left(colon);
            const QByteArray value = text->mid(colon + 2);
            bool ok = true;
            if (key == "link") {
                ok = value == "tcp" || value == "serial";
                // The field is set even for a bad value, but the read then stops on ok.
                c.header.link = value == "tcp" ? TLink::tcp : TLink::serial;
                found |= link;
            } else if (key == "framing") {
                ok = value == "rtu" || value == "ascii";
                c.header.framing = value == "rtu" ? TFraming::rtu : TFraming::ascii;
                found |= framing;
            } else if (key == "unit") {
                qint64 u = 0;
                // 0 to 247; a larger or non-numeric value stops the read.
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
            } else if (key == "echo") {
                ok = value == "on" || value == "off";
                c.header.echoQuery = value == "on";
            } else if (key == "poll" || key == "timeout") {
                qint64 ms = 0;
                // From 1 ms up to one hour.
                ok = parseDecimal(value, ms) && ms > 0 && ms <= 3600000;
                (key == "poll" ? c.header.pollMs : c.header.timeoutMs) = static_cast<int>(ms);
            } // a key this version does not know is passed over
            if (!ok) {
                stop(lineNumber, QStringLiteral("valor \"%1\" de \"%2\" não é válido")
                                     .arg(QString::fromUtf8(value), QString::fromUtf8(key)));
                return c;
            }
            continue;
        }
        const QList<QByteArray> words = text->split(' ');
        // The end mark must count exactly the events read: "end 3" after three events sets ended,
        // and any lines after it are not read.
        if (words.size() == 2 && words[0] == "end") {
            qint64 count = 0;
            if (!parseDecimal(words[1], count) || count != static_cast<qint64>(c.events.size())) {
                stop(lineNumber, QStringLiteral("a marca de fim conta %1 eventos, mas %2 foram lidos")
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
            // Each byte must be exactly two hex digits: "1" and "100" are rejected.
            ok = hexOk && words[w].size() == 2 && b <= 0xFF;
            e.bytes.push_back(static_cast<std::uint8_t>(b));
        }
        if (ok)
            ok = (e.kind == TFrameKind::noReply) == e.bytes.empty();
        if (!ok) {
            stop(lineNumber, QStringLiteral("evento ilegível"));
            return c;
        }
        // Equal offsets are allowed; the player's search over them needs them in non-decreasing
        // order.
        if (e.offsetMs < lastOffset) {
            stop(lineNumber, QStringLiteral("o tempo do evento volta para trás"));
            return c;
        }
        // Checked before the push, so at most maxEvents are kept.
        if (c.events.size() >= bounds.maxEvents) {
            stop(lineNumber, QStringLiteral("a gravação passa do limite de %1 eventos; o resto não foi lido")
                                 .arg(bounds.maxEvents));
            return c;
        }
        lastOffset = e.offsetMs;
        c.events.push_back(std::move(e));
    }
    // With the header complete, a file without an end mark keeps its events with no error; ended
    // stays false and stopText reports where it stopped.
    if (found != all5) {
        stop(lineNumber, QStringLiteral("o arquivo termina antes do fim do cabeçalho"));
        return c;
    }
    c.stopLine = lineNumber;
    c.stopReason = QStringLiteral("o arquivo termina sem a marca de fim (gravação interrompida ou arquivo truncado)");
    return c;
}

QString TSessionFile::stopText(const TContents& c)
{
    // Empty when the end mark was read and checked.
    if (c.ended)
        return {};
    return QStringLiteral("Gravação lida até a linha %1: %2.").arg(c.stopLine).arg(c.stopReason);
}
