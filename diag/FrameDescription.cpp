/*
 * Turns the link's frame events into rows of the traffic monitor and decides which rows answer
 * which request. The caller keeps the TRequest made by requestOf from the last sent event, plus
 * one carry buffer, and passes both to describe for each event in order. describe keeps per row
 * only the bytes and the few parse results that the matching methods need. The column texts are
 * built on demand by parsing the kept bytes again through view().
 */
#include "diag/FrameDescription.h"

#include "link/ReplyClassifier.h"
#include "modbus/FunctionCode.h"

#include <QDateTime>

#include <algorithm>

namespace {
QString range(std::uint16_t first, std::uint16_t count)
{
    // A count of 0 or 1 shows only the first register; first 100 with count 4 gives "100–103".
    if (count <= 1)
        return QString::number(first);
    return QStringLiteral("%1–%2").arg(first).arg(first + count - 1);
}

QString twoDigitCode(unsigned n)
{
    // The width is a minimum, so 3 gives "03" and 131 stays "131".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

QString TFrameDescription::exceptionName(std::uint8_t code)
{
    // Codes not listed here, 0 among them, fall to the default name.
    switch (code) {
    case 1: return QStringLiteral("função inválida");
    case 2: return QStringLiteral("endereço inválido");
    case 3: return QStringLiteral("valor inválido");
    case 4: return QStringLiteral("falha no controlador");
    case 5: return QStringLiteral("pedido aceito, em processamento");
    case 6: return QStringLiteral("controlador ocupado");
    case 8: return QStringLiteral("erro de paridade da memória");
    case 10: return QStringLiteral("caminho do gateway indisponível");
    case 11: return QStringLiteral("o dispositivo atrás do gateway não respondeu");
    default: return QStringLiteral("exceção desconhecida");
    }
}

TFrameDescription::TRequest TFrameDescription::requestOf(const TFrameEvent& sent)
{
    // A request that does not parse keeps its bytes, which are still needed to recognise its echo.
    // It also keeps function 0 and time -1, so no reply is matched to it and no response time is
    // shown.
    TRequest r;
    r.bytes = sent.bytes;
    // The true argument parses the bytes as a request, as view() does for sent rows.
    const TFrameView v = TFrameView::parse(sent.bytes, sent.framing, true);
    if (v.check() == TFrameView::TCheck::notAFrame)
        return r;
    r.timeMs = sent.timeMs;
    r.function = v.function();
    r.unit = v.unit();
    r.first = v.word(0);
    // Function 6 writes one register; its second word is the value.
    r.count = r.function == FunctionCode::writeSingleRegister ? 1 : v.word(2);
    return r;
}

std::vector<TFrameDescription> TFrameDescription::describe(const TFrameEvent& event, const TRequest& request,
                                                           std::vector<std::uint8_t>* carry)
{
    std::vector<TFrameDescription> rows;
    TFrameDescription base;
    base.m_timeMs = event.timeMs;
    base.m_kind = event.kind;
    base.m_framing = event.framing;
    base.m_requestFunction = request.function;
    base.m_requestFirst = request.first;
    base.m_requestCount = request.count;
    base.m_requestUnit = request.unit;
    // Only replies and time-outs measure from the request. The max keeps the value at 0 or more if
    // the clock steps back between the two events.
    if (event.kind != TFrameKind::sent && request.timeMs >= 0)
        base.m_elapsedMs = std::max<qint64>(0, event.timeMs - request.timeMs);
    // A request or a time-out is a single row. Only a sent row gets a check: a time-out has no
    // bytes, so its check stays notAFrame.
    if (event.kind != TFrameKind::received) {
        TFrameDescription row = base;
        row.m_bytes = event.bytes;
        if (event.kind == TFrameKind::sent) {
            const TFrameView v = row.view();
            row.m_check = v.check();
            row.m_exception = v.exception();
        }
        if (carry)
            carry->clear(); // a new request, or none coming: what was begun will not end
        rows.push_back(std::move(row));
        return rows;
    }

    // A frame begun in the previous read is put in front of this read's bytes. Three bytes kept in
    // carry plus the five that complete the frame parse together as one whole frame.
    std::vector<std::uint8_t> joined;
    const std::vector<std::uint8_t>* data = &event.bytes;
    if (carry && !carry->empty()) {
        joined = std::move(*carry);
        joined.insert(joined.end(), event.bytes.begin(), event.bytes.end());
        data = &joined;
    }
    // Carry is emptied here and refilled below only if this read also ends in an unfinished frame.
    if (carry)
        carry->clear();
    std::size_t at = 0;
    const std::size_t size = data->size();
    // The echo row copies the request's bytes and is marked ok without being parsed; scanning then
    // resumes just past it.
    if (TReplyClassifier::startsWithEcho(request.bytes, data->data(), size, event.framing)) {
        TFrameDescription row = base;
        row.m_piece = TPiece::echo;
        row.m_check = TFrameView::TCheck::ok;
        row.m_bytes = request.bytes;
        rows.push_back(std::move(row));
        at = request.bytes.size();
    }
    // Each pass takes at least one byte, so the loop always ends. Every row gets the parse results
    // that answers() and fromOtherUnit() rely on later.
    while (at < size) {
        const TFrameView v = TFrameView::parse(data->data() + at, size - at, event.framing, false);
        TFrameDescription row = base;
        row.m_check = v.check();
        row.m_exception = v.exception();
        row.m_unit = v.unit();
        row.m_function = v.function();
        // A read reply's first data byte is its byte count; -1 marks a frame with no data.
        row.m_byteCount = v.data().empty() ? std::int16_t{-1} : std::int16_t{v.data()[0]};
        // A frame that is whole takes its own length; the rest of the bytes
        // otherwise, since nothing after a broken start can be trusted.
        const bool whole = v.check() == TFrameView::TCheck::ok || v.check() == TFrameView::TCheck::bad;
        const std::size_t length = whole && v.length() > 0 ? std::min(v.length(), size - at) : size - at;
        row.m_bytes.assign(data->begin() + static_cast<std::ptrdiff_t>(at),
                           data->begin() + static_cast<std::ptrdiff_t>(at + length));
        // Only an unfinished frame is carried to the next read. Since it takes all remaining bytes
        // it is the last row, yet it is still shown now as incomplete.
        if (v.check() == TFrameView::TCheck::incomplete && carry)
            *carry = row.m_bytes;
        rows.push_back(std::move(row));
        at += length;
    }
    return rows;
}

bool TFrameDescription::wholeReplyOf(const TRequest& request) const
{
    // This does not compare functions; answers() adds that check. A request of unknown function
    // (0) never has a reply.
    return m_kind == TFrameKind::received && m_piece == TPiece::frame && m_check == TFrameView::TCheck::ok &&
           request.function != 0 && m_unit == request.unit;
}

bool TFrameDescription::fromOtherUnit() const
{
    // The unit is compared with the one recorded at describe time, not with any later request.
    return m_kind == TFrameKind::received && m_piece == TPiece::frame && m_check == TFrameView::TCheck::ok &&
           m_requestFunction != 0 && m_unit != m_requestUnit;
}

std::vector<std::uint16_t> TFrameDescription::readWords(std::uint16_t* firstRegister) const
{
    std::vector<std::uint16_t> words;
    // Only a function-3 read reply from the asked unit yields words.
    if (m_kind != TFrameKind::received || m_piece != TPiece::frame || m_check != TFrameView::TCheck::ok
        || m_requestFunction != 3 || fromOtherUnit())
        return words;
    const TFrameView v = view();
    // A reply whose byte count does not match the request, or an exception reply, yields nothing.
    if (!answersShape(v, 3, m_requestCount) || v.exception())
        return words;
    const std::vector<std::uint8_t>& data = v.data();
    // Words are big-endian pairs after the byte count: data 04 01 2C 00 0A gives 300 and 10. At
    // most the requested count is taken.
    for (std::size_t i = 1; i + 1 < data.size() && words.size() < std::size_t{m_requestCount}; i += 2)
        words.push_back(static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]));
    if (firstRegister)
        *firstRegister = m_requestFirst;
    return words;
}

bool TFrameDescription::answers(const TRequest& request) const
{
    // The function is compared without its exception flag, so an exception reply to a read still
    // answers it.
    if (!wholeReplyOf(request) || FunctionCode::withoutException(m_function) != request.function)
        return false;
    // As answersShape(), from what the parse kept.
    return request.function != 3 || m_exception || m_byteCount == 2 * request.count;
}

// Works on a fresh parse, where answers() works on the kept fields; both apply the same rule.
bool TFrameDescription::answersShape(const TFrameView& reply, std::uint8_t function, std::uint16_t count)
{
    if (FunctionCode::withoutException(reply.function()) != function)
        return false;
    // A read's reply holds the words asked for; a late reply to a read of another block does not answer.
    return function != 3 || reply.exception() || (!reply.data().empty() && reply.data()[0] == 2 * count);
}

TFrameView TFrameDescription::view() const
{
    // The frame is parsed again on each call, which also repeats its check.
    return TFrameView::parse(m_bytes, m_framing, m_kind == TFrameKind::sent);
}

TFrameDescription::TCategory TFrameDescription::category() const
{
    switch (m_kind) {
    case TFrameKind::sent: return TCategory::request;
    case TFrameKind::noReply: return TCategory::error;
    case TFrameKind::received: break;
    }
    // Echoes, exceptions, late replies and replies from another unit are errors even when the
    // frame itself is whole and valid.
    if (m_piece == TPiece::echo || m_exception || m_late || fromOtherUnit())
        return TCategory::error;
    // The start of a reply that the next read may complete is not an error yet.
    return m_check == TFrameView::TCheck::ok || m_check == TFrameView::TCheck::incomplete ? TCategory::reply
                                                                                          : TCategory::error;
}

QString TFrameDescription::timeText() const
{
    return QDateTime::fromMSecsSinceEpoch(m_timeMs).toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString TFrameDescription::direction() const
{
    switch (m_kind) {
    case TFrameKind::sent: return QStringLiteral("→");
    case TFrameKind::received: return QStringLiteral("←");
    case TFrameKind::noReply: break;
    }
    return QStringLiteral("—");
}

QString TFrameDescription::unit() const
{
    // Time-outs and byte runs that form no frame show no unit.
    if (m_kind == TFrameKind::noReply || m_check == TFrameView::TCheck::notAFrame)
        return {};
    return QString::number(view().unit());
}

QString TFrameDescription::function() const
{
    // A time-out shows the function of the request it ended, or nothing when that is unknown.
    if (m_kind == TFrameKind::noReply)
        return m_requestFunction ? twoDigitCode(m_requestFunction) : QString();
    if (m_check == TFrameView::TCheck::notAFrame)
        return {};
    const TFrameView v = view();
    // An exception shows the base code, as in "03 exc.".
    if (v.exception())
        return twoDigitCode(FunctionCode::withoutException(v.function())) + QStringLiteral(" exc.");
    return twoDigitCode(v.function());
}

QString TFrameDescription::registers() const
{
    // The request's range; a single-register write covers one register, since its second word is
    // the value.
    const auto ofRequest = [this] {
        if (m_requestFunction == 0)
            return QString();
        return range(m_requestFirst, m_requestFunction == FunctionCode::writeSingleRegister ? 1 : m_requestCount);
    };
    // Time-outs, echoes and received rows that are not whole valid frames show the request's
    // range.
    if (m_kind != TFrameKind::sent && (m_kind == TFrameKind::noReply || m_check != TFrameView::TCheck::ok
                                       || m_piece == TPiece::echo))
        return ofRequest();
    const TFrameView v = view();
    switch (v.function()) {
    case FunctionCode::readHoldingRegisters:
        // A read reply carries no address, so it shows the request's range; a sent read shows its
        // own.
        return m_kind == TFrameKind::sent ? range(v.word(0), v.word(2)) : ofRequest();
    // A single-register write, or its confirmation, names only its own address.
    case FunctionCode::writeSingleRegister: return QString::number(v.word(0));
    case FunctionCode::writeMultipleRegisters: return range(v.word(0), v.word(2));
    default: return ofRequest();
    }
}

QString TFrameDescription::elapsed() const
{
    // -1 means sent rows and rows with no request seen; they show an empty cell.
    return m_elapsedMs < 0 ? QString() : QString::number(m_elapsedMs);
}

QString TFrameDescription::hex() const
{
    // Upper-case hex pairs separated by spaces: bytes 01 AB give "01 AB".
    QString out;
    out.reserve(static_cast<qsizetype>(m_bytes.size() * 3));
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const std::uint8_t b : m_bytes) {
        if (!out.isEmpty())
            out += u' ';
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0xF]);
    }
    return out;
}

QString TFrameDescription::meaning() const
{
    // The order sets which label wins: a valid frame from another unit is shown as such even if it
    // is also late.
    if (m_kind == TFrameKind::noReply)
        return QStringLiteral("sem resposta");
    if (m_piece == TPiece::echo)
        return QStringLiteral("eco do pedido");
    if (fromOtherUnit())
        return QStringLiteral("resposta de outra unidade (%1)").arg(frameMeaning());
    if (m_late)
        return QStringLiteral("resposta atrasada (%1)").arg(frameMeaning());
    return frameMeaning();
}

QString TFrameDescription::frameMeaning() const
{
    const std::size_t n = m_bytes.size();
    // Damaged rows name the check that the link's framing uses. Rows that form no frame are told
    // apart by what their bytes look like.
    switch (m_check) {
    case TFrameView::TCheck::ok: break;
    case TFrameView::TCheck::bad:
        return m_framing == TFraming::ascii ? QStringLiteral("LRC inválido") : QStringLiteral("CRC inválido");
    case TFrameView::TCheck::incomplete: return QStringLiteral("quadro incompleto (%1 bytes)").arg(n);
    case TFrameView::TCheck::notAFrame:
        if (m_framing == TFraming::rtu && TReplyClassifier::looksAscii(m_bytes.data(), n))
            return QStringLiteral("texto ASCII num enlace RTU");
        if (m_framing == TFraming::ascii && n > 0 && m_bytes[0] != ':')
            return QStringLiteral("bytes binários num enlace ASCII");
        return QStringLiteral("bytes sem quadro");
    }
    const TFrameView v = view();
    if (v.exception())
        return QStringLiteral("exceção %1: %2").arg(twoDigitCode(v.exceptionCode()), exceptionName(v.exceptionCode()));
    const bool request = m_kind == TFrameKind::sent;
    switch (v.function()) {
    case FunctionCode::readHoldingRegisters:
        if (request)
            return QStringLiteral("leitura %1 × %2").arg(v.word(0)).arg(v.word(2));
        // For a reply, the byte count comes from the first data byte, or 0 when there is none.
        return QStringLiteral("resposta %1 bytes").arg(v.data().empty() ? 0 : v.data()[0]);
    case FunctionCode::writeSingleRegister:
        return QStringLiteral("%1 %2 = %3")
            .arg(request ? QStringLiteral("escrita") : QStringLiteral("escrita confirmada"))
            .arg(v.word(0))
            .arg(v.word(2));
    case FunctionCode::writeMultipleRegisters:
        return QStringLiteral("%1 %2 × %3")
            .arg(request ? QStringLiteral("escrita") : QStringLiteral("escrita confirmada"))
            .arg(v.word(0))
            .arg(v.word(2));
    // Other functions appear as a bare decimal number.
    default: return QStringLiteral("função %1").arg(v.function());
    }
}

QString TFrameDescription::columnTitle(int column)
{
    // An out-of-range column gets an empty title.
    switch (column) {
    case timeColumn: return QStringLiteral("Hora");
    case directionColumn: return QStringLiteral("Dir.");
    case unitColumn: return QStringLiteral("Unid.");
    case functionColumn: return QStringLiteral("Função");
    case registersColumn: return QStringLiteral("Registros");
    case elapsedColumn: return QStringLiteral("Resposta (ms)");
    case meaningColumn: return QStringLiteral("Significado");
    case hexColumn: return QStringLiteral("Bytes");
    default: return {};
    }
}

QString TFrameDescription::column(int column) const
{
    switch (column) {
    case timeColumn: return timeText();
    case directionColumn: return direction();
    case unitColumn: return unit();
    case functionColumn: return function();
    case registersColumn: return registers();
    case elapsedColumn: return elapsed();
    case meaningColumn: return meaning();
    case hexColumn: return hex();
    default: return {};
    }
}

QString TFrameDescription::line() const
{
    QString out;
    // Exactly columnCount cells, joined by tabs, with empty cells kept so the columns stay
    // aligned.
    for (int c = 0; c < columnCount; ++c) {
        if (c > 0)
            out += u'\t';
        out += column(c);
    }
    return out;
}
