/*
 * Names a Modbus frame for the traffic monitor. decode() recognises ASCII by its leading ':' and
 * otherwise treats the frame as RTU, checking the LRC or the CRC, and returns the address,
 * function and data. meaning() then names the request or reply by its function. line() and note()
 * put seconds and milliseconds in front of the text.
 */
#include "cli/FrameMeaning.h"

#include "cli/FrameDiagnosis.h"
#include "link/Crc16.h"
#include "modbus/FunctionCode.h"

#include <optional>

namespace {
// The address, PDU and a check verdict of a frame in either framing.
struct TDecoded {
    // The check bytes (the LRC or the CRC) are removed from the body.
    std::vector<std::uint8_t> body; // address, function, data
    // A failed check still decodes; meaning() only appends a note.
    bool checkOk = false;
};

std::optional<TDecoded> decode(const std::vector<std::uint8_t>& f)
{
    TDecoded d;
    if (!f.empty() && f.front() == ':') {
        std::vector<std::uint8_t> bytes;
        // Hex digit pairs are read until CR, and a trailing single character is ignored. Any pair
        // that is not hex makes the frame undecodable.
        for (std::size_t i = 1; i + 1 < f.size() && f[i] != '\r'; i += 2) {
            bool ok = false;
            bytes.push_back(static_cast<std::uint8_t>(QByteArray(reinterpret_cast<const char*>(&f[i]), 2).toUInt(&ok, 16)));
            if (!ok)
                return std::nullopt;
        }
        // At least an address, a function and an LRC byte are needed.
        if (bytes.size() < 3)
            return std::nullopt;
        std::uint8_t sum = 0;
        for (const std::uint8_t b : bytes)
            sum = static_cast<std::uint8_t>(sum + b);
        // The LRC is the last byte, and every byte including it sums to zero modulo 256. For
        // example, 01 03 00 00 00 01 sums to 05, so the LRC is FB and 05 + FB = 100 leaves 00.
        d.checkOk = sum == 0;
        bytes.pop_back();
        d.body = bytes;
        return d;
    }
    // RTU needs at least an address, a function and the two CRC bytes.
    if (f.size() < 4)
        return std::nullopt;
    const std::uint16_t crc = CRC16(f.data(), f.size() - 2);
    // The CRC is sent low byte first.
    d.checkOk = f[f.size() - 2] == (crc & 0xFF) && f[f.size() - 1] == (crc >> 8);
    d.body.assign(f.begin(), f.end() - 2);
    return d;
}

unsigned word(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // The word is big-endian: bytes 00 10 give 16. A word that runs past the end gives 0.
    return at + 1 < b.size() ? (b[at] << 8u) | b[at + 1] : 0u;
}
} // namespace

QString TFrameMeaning::hex(const std::vector<std::uint8_t>& bytes)
{
    QString out;
    for (const std::uint8_t b : bytes)
        out += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    // chop(1) removes the trailing space; an empty frame gives an empty string.
    out.chop(1);
    return out;
}

QString TFrameMeaning::meaning(const std::vector<std::uint8_t>& frame, bool sent)
{
    const std::optional<TDecoded> d = decode(frame);
    if (!d || d->body.size() < 2)
        return QStringLiteral("not a frame");
    const std::vector<std::uint8_t>& b = d->body;
    QString text = QStringLiteral("unit %1: ").arg(b[0]);
    const std::uint8_t function = b[1];
    if (FunctionCode::isException(function)) {
        // A missing code shows as 00. The function is shown without its exception bit.
        const std::uint8_t code = b.size() > 2 ? b[2] : 0;
        text += QStringLiteral("exception %1 (%2) to function %3")
                    .arg(code, 2, 10, QLatin1Char('0'))
                    .arg(QString::fromStdString(TFrameDiagnosis::exceptionName(code)))
                    .arg(FunctionCode::withoutException(function));
    } else if (function == FunctionCode::readHoldingRegisters && sent) {
        // A request has the start address at offset 2 and the count at offset 4.
        text += QStringLiteral("read %1 registers from %2").arg(word(b, 4)).arg(word(b, 2));
    } else if (function == FunctionCode::readHoldingRegisters) {
        // A reply carries its byte count at offset 2, so 20 bytes make 10 registers.
        text += QStringLiteral("%1 registers").arg(b.size() > 2 ? b[2] / 2 : 0);
    } else if (function == FunctionCode::writeSingleRegister) {
        // The request and its echoed reply both hold the register at offset 2 and the value at
        // offset 4.
        text += QStringLiteral("%1 %2 = %3").arg(sent ? QStringLiteral("write") : QStringLiteral("written")).arg(word(b, 2)).arg(word(b, 4));
    } else if (function == FunctionCode::writeMultipleRegisters) {
        // The reply echoes the start address and the count, so both directions read the same
        // offsets.
        text += QStringLiteral("%1 %2 registers from %3")
                    .arg(sent ? QStringLiteral("write") : QStringLiteral("written"))
                    .arg(word(b, 4))
                    .arg(word(b, 2));
    } else {
        text += QStringLiteral("function %1").arg(function);
    }
    if (!d->checkOk)
        text += QStringLiteral(" (bad check)");
    return text;
}

QString TFrameMeaning::line(qint64 ms, bool sent, const std::vector<std::uint8_t>& frame)
{
    // For example, 12345 ms gives "    12.345" (the seconds padded to six characters) before the
    // direction arrow.
    return QStringLiteral("%1.%2 %3 %4  %5")
        .arg(ms / 1000, 6)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'))
        .arg(sent ? QStringLiteral(">>") : QStringLiteral("<<"))
        .arg(hex(frame), meaning(frame, sent));
}

QString TFrameMeaning::note(qint64 ms, const QString& text)
{
    return QStringLiteral("%1.%2 -- %3").arg(ms / 1000, 6).arg(ms % 1000, 3, 10, QLatin1Char('0')).arg(text);
}
