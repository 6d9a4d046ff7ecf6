/*
 * Follows the link's frame events and failures to reach one finding about why the link works or
 * not, then words it as a summary, an explanation and a list of checks. frame() keeps the bytes
 * heard after each request and scans them until our unit's whole reply comes, or until a time-out
 * or the next request closes the request. outcome() turns each closed request into counters, a run
 * of failures and per-finding evidence. decide() picks the most telling finding once the run
 * reaches the watchdog's limit or the values are called old. failed() sets a finding straight from
 * a port or connection failure. Bytes heard with no request pending go to unsolicited(), which
 * adds evidence but ends no request.
 */
#include "diag/LinkDiagnostics.h"

#include "diag/FrameDescription.h"
#include "link/FrameView.h"
#include "link/PortOpenFailure.h"
#include "link/ReplyWatchdog.h"

#include <grp.h>
#include <sys/stat.h>

// Shares the watchdog's limit, so both call the link failing after the same number of misses in a
// row.
const int TLinkDiagnostics::failuresBeforeFinding = TReplyWatchdog::limit;

namespace {
// Bytes kept of what came back after one request; a reply is at most 256.
constexpr std::size_t maxHeard = 1024;
} // namespace

// `unit` is the address whose replies count as ours; `tcp` selects the TCP wording in the checks.
TLinkDiagnostics::TLinkDiagnostics(std::uint8_t unit, bool tcp) : m_unit(unit), m_tcp(tcp) {}

// Name of the group that owns the device file; empty when stat fails or the group id has no entry.
// It only feeds the permission advice.
QString TLinkDiagnostics::deviceGroup(const QString& path)
{
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return {};
    const group* g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString();
}

void TLinkDiagnostics::linkOpened()
{
    // A new link starts with no counters, no evidence and no request in flight. Its finding stays
    // none until decide reaches one.
    m_open = true;
    m_counters = {};
    m_pending = false;
    m_request.clear();
    m_heard.clear();
    m_failuresInARow = 0;
    m_answers = 0;
    m_valuesOld = false;
    m_evidence = {};
    m_finding = TFinding::none;
}

void TLinkDiagnostics::linkClosed()
{
    // Counters and evidence stay readable until the next linkOpened. failed() is expected after
    // this, since clearing the finding here would otherwise wipe what it sets.
    m_open = false;
    m_pending = false;
    m_valuesOld = false;
    // What the frames said is past; a failure that closed the link is reported next.
    m_finding = TFinding::none;
}

void TLinkDiagnostics::valuesOld(bool old)
{
    m_valuesOld = old;
    // Decided at once, so the finding follows the watchdog's verdict even when no frame is coming.
    decide();
}

void TLinkDiagnostics::failed(const TLinkFailure& failure)
{
    // The finding is set directly and not through decide(), which only runs while the link is
    // open.
    m_failure = failure;
    m_group.clear();
    switch (failure.kind) {
    case TLinkFailure::TKind::portOpen:
        switch (TPortOpenFailure::reason(failure.systemError)) {
        case TPortOpenFailure::TReason::missing: m_finding = TFinding::portMissing; break;
        case TPortOpenFailure::TReason::busy: m_finding = TFinding::portBusy; break;
        case TPortOpenFailure::TReason::permission:
            m_finding = TFinding::permissionDenied;
            // Only a permission failure looks up the device's group, so the checks can name the
            // group to join.
            m_group = deviceGroup(failure.where);
            break;
        case TPortOpenFailure::TReason::other: m_finding = TFinding::portError; break;
        }
        break;
    case TLinkFailure::TKind::connectRefused: m_finding = TFinding::connectionRefused; break;
    case TLinkFailure::TKind::connectTimeout: m_finding = TFinding::connectionTimeout; break;
    case TLinkFailure::TKind::connectFailed: m_finding = TFinding::connectionFailed; break;
    case TLinkFailure::TKind::peerClosed: m_finding = TFinding::peerClosed; break;
    }
}

void TLinkDiagnostics::frame(const TFrameEvent& event)
{
    // A time-out has no bytes, so its framing says nothing.
    if (event.kind != TFrameKind::noReply)
        m_framing = event.framing;
    switch (event.kind) {
    case TFrameKind::sent:
        // The previous request, if still pending, is judged on what it heard before this one
        // leaves.
        closeRequest();
        ++m_counters.requests;
        m_pending = true;
        m_request = event.bytes;
        m_heard.clear();
        return;
    case TFrameKind::noReply:
        // The request in flight ends with what it heard; one already answered
        // (or ended by a broken frame the TCP link waited past) is not counted again.
        closeRequest();
        return;
    case TFrameKind::received: break;
    }
    // With no request waiting, even our unit's valid frame counts as late, not as a reply.
    if (!m_pending) {
        unsolicited(event.bytes);
        return;
    }
    // A read that would push the buffer past maxHeard is dropped whole; what is already kept is
    // still scanned.
    if (m_heard.size() + event.bytes.size() <= maxHeard)
        m_heard.insert(m_heard.end(), event.bytes.begin(), event.bytes.end());
    // The request ends as soon as our unit's reply is whole; until then an echo,
    // another unit's reply, a damaged frame or the start of one may still be
    // followed by it, and the request ends at its time-out or the next request.
    const THeard heard = scan(m_heard, true);
    if (!heard.answered)
        return;
    m_pending = false;
    // Bytes past our reply's end are copied before the buffer is cleared.
    const std::vector<std::uint8_t> rest(m_heard.begin() + static_cast<std::ptrdiff_t>(heard.used), m_heard.end());
    m_heard.clear();
    outcome(heard);
    // Replies in the same read after the one that answered answer nothing.
    if (!rest.empty())
        unsolicited(rest);
}

// Walks the bytes heard for one request and stops at the first whole, valid frame from our unit
// that fits the request's shape. Until then it keeps the most telling thing seen.
TLinkDiagnostics::THeard TLinkDiagnostics::scan(const std::vector<std::uint8_t>& heard, bool afterRequest) const
{
    // How telling each thing heard is, for one request: our own echo says most.
    static constexpr auto rank = [](TOutcome o) {
        switch (o) {
        case TOutcome::echo: return 6;
        case TOutcome::asciiOnRtu: return 5;
        case TOutcome::rtuOnAscii: return 4;
        case TOutcome::otherUnit: return 3;
        case TOutcome::badCheck: return 2;
        case TOutcome::garbled: return 1;
        default: return 0;
        }
    };
    THeard h;
    const auto note = [&h](TOutcome o) {
        // Only a higher rank replaces the outcome. An echo followed by a damaged frame stays echo,
        // and another unit's reply outranks a bad check.
        if (rank(o) > rank(h.outcome))
            h.outcome = o;
    };
    const TFrameView request = TFrameView::parse(m_request, m_framing, true);
    std::size_t at = 0;
    bool echo = false;
    // Our own request repeated at the start is skipped, and the scan goes on after it for a reply.
    if (afterRequest && TReplyClassifier::startsWithEcho(m_request, heard.data(), heard.size(), m_framing)) {
        echo = true;
        at = m_request.size();
        h.outcome = TOutcome::echo;
    }
    while (at < heard.size()) {
        const std::uint8_t* bytes = heard.data() + at;
        const std::size_t size = heard.size() - at;
        // Text on an RTU link, or a first byte other than ':' on an ASCII link, ends the scan;
        // nothing after it is parsed.
        if (m_framing == TFraming::rtu && TReplyClassifier::looksAscii(bytes, size)) {
            note(TOutcome::asciiOnRtu);
            break;
        }
        if (m_framing == TFraming::ascii && bytes[0] != ':') {
            note(TOutcome::rtuOnAscii);
            break;
        }
        const TFrameView v = TFrameView::parse(bytes, size, m_framing, false);
        const bool ours = v.check() == TFrameView::TCheck::ok && v.unit() == m_unit;
        // Without a valid request to compare with, any valid frame from our unit is taken as the
        // answer.
        if (ours && request.valid() && !TFrameDescription::answersShape(v, request.function(), request.registerCount())) {
            // Of another request's shape: the late answer to an earlier one.
            ++h.late;
            at += v.length();
            continue;
        }
        if (ours) {
            h.answered = true;
            h.used = at + v.length();
            // A reply after the echo still answers, but when m_echoExpected is false the outcome
            // is echoBeforeReply, not reply.
            if (echo && !m_echoExpected) {
                h.outcome = TOutcome::echoBeforeReply;
            } else {
                h.outcome = v.exception() ? TOutcome::exception : TOutcome::reply;
                h.exceptionCode = v.exceptionCode();
            }
            return h;
        }
        // Valid frames from another unit and frames with a bad check are stepped over by their
        // length, and the scan goes on for our reply.
        if (v.check() == TFrameView::TCheck::ok) {
            h.unit = v.unit();
            note(TOutcome::otherUnit);
        } else if (v.check() == TFrameView::TCheck::bad) {
            note(TOutcome::badCheck);
        } else {
            // Cut short (when the request ends) or no frame at all.
            note(TOutcome::garbled);
            break;
        }
        // A zero length would never move `at` forward, so the scan stops.
        if (v.length() == 0)
            break;
        at += v.length();
    }
    return h;
}

// Bytes nobody waits for: a reply after its request timed out (or a second
// one), another master's traffic. They tell about the line, but end no request.
void TLinkDiagnostics::unsolicited(const std::vector<std::uint8_t>& bytes)
{
    // Walks whole valid frames from the start of the bytes. Our unit's frames are late replies;
    // any other unit's address is recorded for the texts.
    std::size_t at = 0;
    bool changed = false;
    while (at < bytes.size()) {
        const std::uint8_t* b = bytes.data() + at;
        const std::size_t size = bytes.size() - at;
        if (m_framing == TFraming::rtu && TReplyClassifier::looksAscii(b, size)) {
            ++m_evidence[static_cast<std::size_t>(TFinding::asciiOnRtu)];
            changed = true;
            break;
        }
        if (m_framing == TFraming::ascii && b[0] != ':') {
            ++m_evidence[static_cast<std::size_t>(TFinding::rtuOnAscii)];
            changed = true;
            break;
        }
        const TFrameView v = TFrameView::parse(b, size, m_framing, false);
        // A damaged or partial frame ends the walk and adds no evidence.
        if (v.check() != TFrameView::TCheck::ok || v.length() == 0)
            break;
        if (v.unit() == m_unit) {
            ++m_counters.late;
            ++m_evidence[static_cast<std::size_t>(TFinding::late)];
        } else {
            m_otherUnit = v.unit();
            ++m_evidence[static_cast<std::size_t>(TFinding::otherUnit)];
        }
        changed = true;
        at += v.length();
    }
    // decide() runs only when some evidence changed.
    if (changed)
        decide();
}

void TLinkDiagnostics::closeRequest()
{
    // Returns at once with no request pending, so a time-out after an answered request counts
    // nothing.
    if (!m_pending)
        return;
    m_pending = false;
    const THeard heard = scan(m_heard, true);
    m_heard.clear();
    outcome(heard);
}

void TLinkDiagnostics::outcome(const THeard& heard)
{
    const auto evidence = [this](TFinding f) { ++m_evidence[static_cast<std::size_t>(f)]; };
    // Late replies are counted even when the same read also brought the answer.
    if (heard.late > 0) {
        m_counters.late += static_cast<std::uint64_t>(heard.late);
        evidence(TFinding::late);
    }
    // A valid reply clears the run of failures and all evidence, so the next finding rests only on
    // what follows it.
    if (heard.outcome == TOutcome::reply) {
        ++m_counters.replies;
        ++m_answers;
        m_failuresInARow = 0;
        m_evidence = {};
        decide();
        return;
    }
    // Anything else leaves the panel's values as they were: the window's
    // watchdog counts it as a miss, and so does this.
    ++m_failuresInARow;
    switch (heard.outcome) {
    case TOutcome::reply: break;
    case TOutcome::exception:
        ++m_counters.exceptions;
        ++m_answers;
        m_lastException = heard.exceptionCode;
        evidence(TFinding::refused);
        break;
    case TOutcome::nothing:
        ++m_counters.timeouts;
        evidence(TFinding::silence);
        break;
    case TOutcome::badCheck:
        ++m_counters.crcErrors;
        evidence(TFinding::badCheck);
        break;
    case TOutcome::otherUnit:
        ++m_counters.otherUnit;
        m_otherUnit = heard.unit;
        evidence(TFinding::otherUnit);
        break;
    case TOutcome::echo:
        ++m_counters.invalid;
        evidence(TFinding::echo);
        break;
    case TOutcome::echoBeforeReply:
        ++m_counters.invalid;
        evidence(TFinding::echoBeforeReply);
        break;
    case TOutcome::asciiOnRtu:
        ++m_counters.invalid;
        evidence(TFinding::asciiOnRtu);
        break;
    case TOutcome::rtuOnAscii:
        ++m_counters.invalid;
        evidence(TFinding::rtuOnAscii);
        break;
    case TOutcome::garbled:
        ++m_counters.invalid;
        evidence(TFinding::garbled);
        break;
    }
    decide();
}

void TLinkDiagnostics::decide()
{
    // While closed, the finding from linkClosed or failed() is left as it is.
    if (!m_open)
        return;
    // The window's watchdog and this count the same misses; should it call the
    // values old first (polls that could not even leave), this follows it.
    const bool failing = m_valuesOld || m_failuresInARow >= failuresBeforeFinding;
    // Below the limit the finding becomes ok only after some answer and no miss since the last
    // valid reply; otherwise it stays as it was.
    if (!failing) {
        if (m_answers > 0 && m_failuresInARow == 0)
            m_finding = TFinding::ok;
        return;
    }
    // The most telling thing heard since the last valid reply; silence says least.
    static constexpr TFinding order[] = {
        TFinding::echoBeforeReply, TFinding::echo,     TFinding::asciiOnRtu, TFinding::rtuOnAscii,
        TFinding::otherUnit,       TFinding::badCheck, TFinding::garbled,    TFinding::refused,
        TFinding::late,
    };
    // The first finding in order with any evidence wins; silence is chosen only when nothing at
    // all was heard.
    for (const TFinding f : order) {
        if (m_evidence[static_cast<std::size_t>(f)] > 0) {
            m_finding = f;
            return;
        }
    }
    m_finding = TFinding::silence;
}

QString TLinkDiagnostics::summary() const
{
    // `where` comes from the last failure; findings from frames do not use it.
    const QString where = m_failure.where;
    // The check is named after the last framing seen: LRC for ASCII, CRC otherwise.
    const QString check = m_framing == TFraming::ascii ? QStringLiteral("LRC") : QStringLiteral("CRC");
    switch (m_finding) {
    case TFinding::none: return {};
    case TFinding::ok: return QStringLiteral("Comunicação normal com a unidade %1").arg(m_unit);
    case TFinding::portMissing: return QStringLiteral("A porta serial %1 não existe").arg(where);
    case TFinding::portBusy: return QStringLiteral("A porta %1 está em uso por outro programa").arg(where);
    case TFinding::permissionDenied: return QStringLiteral("Sem permissão para abrir %1").arg(where);
    case TFinding::portError: return QStringLiteral("A porta %1 não pode ser aberta").arg(where);
    case TFinding::connectionRefused: return QStringLiteral("Conexão recusada por %1").arg(where);
    case TFinding::connectionTimeout: return QStringLiteral("%1 não aceitou a conexão a tempo").arg(where);
    case TFinding::connectionFailed: return QStringLiteral("Falha na conexão com %1").arg(where);
    case TFinding::peerClosed: return QStringLiteral("O gateway %1 encerrou a conexão").arg(where);
    case TFinding::silence: return QStringLiteral("Nenhuma resposta da unidade %1").arg(m_unit);
    case TFinding::echo: return QStringLiteral("O próprio pedido volta como eco; o controlador não responde");
    case TFinding::echoBeforeReply:
        return QStringLiteral("O pedido volta como eco antes da resposta; \"Echo Query Before Reply\" está desligado");
    case TFinding::late: return QStringLiteral("As respostas chegam atrasadas, depois do tempo de espera");
    case TFinding::otherUnit:
        return QStringLiteral("Responde a unidade %1, não a unidade %2").arg(m_otherUnit).arg(m_unit);
    case TFinding::badCheck: return QStringLiteral("Respostas com %1 inválido").arg(check);
    case TFinding::garbled: return QStringLiteral("Chegam bytes que não formam quadro");
    case TFinding::asciiOnRtu: return QStringLiteral("Texto Modbus ASCII num enlace RTU");
    case TFinding::rtuOnAscii: return QStringLiteral("Bytes Modbus RTU num enlace ASCII");
    case TFinding::refused:
        // The exception code shows as two digits: 2 gives "02".
        return QStringLiteral("O controlador recusa os pedidos: exceção %1")
            .arg(m_lastException, 2, 10, QLatin1Char('0'));
    }
    return {};
}

QString TLinkDiagnostics::explanation() const
{
    // The failure's detail is added in parentheses only when present.
    const QString detail = m_failure.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_failure.detail);
    switch (m_finding) {
    case TFinding::none:
        // Without a finding, the text depends only on whether a link is open.
        return m_open ? QStringLiteral("A ligação está aberta; ainda não há respostas a avaliar.")
                      : QStringLiteral("Nenhuma ligação aberta.");
    case TFinding::ok:
        return QStringLiteral("O controlador responde aos pedidos com quadros válidos.");
    case TFinding::portMissing:
        return QStringLiteral("O sistema não encontra o dispositivo %1.").arg(m_failure.where);
    case TFinding::portBusy:
        return QStringLiteral("O dispositivo %1 existe, mas outro programa o mantém aberto.").arg(m_failure.where);
    case TFinding::permissionDenied:
        return m_group.isEmpty()
                   ? QStringLiteral("O usuário não tem permissão para abrir %1.").arg(m_failure.where)
                   : QStringLiteral("O dispositivo %1 pertence ao grupo \"%2\", do qual o usuário não faz parte.")
                         .arg(m_failure.where, m_group);
    case TFinding::portError:
        return QStringLiteral("O sistema recusou a abertura de %1%2.").arg(m_failure.where, detail);
    case TFinding::connectionRefused:
        return QStringLiteral("Nenhum programa aceita conexões em %1.").arg(m_failure.where);
    case TFinding::connectionTimeout:
        return QStringLiteral("%1 não respondeu ao pedido de conexão.").arg(m_failure.where);
    case TFinding::connectionFailed:
        return QStringLiteral("A conexão com %1 falhou%2.").arg(m_failure.where, detail);
    case TFinding::peerClosed:
        return QStringLiteral("A conexão estava aberta e o gateway %1 a encerrou%2.").arg(m_failure.where, detail);
    case TFinding::silence:
        // The number is the current run of failures, which grows until a valid reply clears it.
        return QStringLiteral("%1 pedidos seguidos à unidade %2 sem nenhum byte de volta.")
            .arg(m_failuresInARow)
            .arg(m_unit);
    case TFinding::echo:
        return QStringLiteral("Cada pedido enviado volta byte a byte, e nada mais: o adaptador de dois fios "
                              "repete o que transmite (sem supressão de eco).");
    case TFinding::echoBeforeReply:
        return QStringLiteral("Cada pedido volta byte a byte e a resposta do controlador vem logo depois: o adaptador "
                              "de dois fios repete o que transmite. Com \"Echo Query Before Reply\" desligado, o "
                              "programa não aceita o que vem depois do eco, e os valores não são atualizados.");
    case TFinding::late:
        return QStringLiteral("O controlador responde, mas só depois que o pedido esgotou o tempo de espera. Uma "
                              "resposta atrasada não é tomada como atual: os valores do painel não são atualizados "
                              "por ela.");
    case TFinding::otherUnit:
        return QStringLiteral("Chegam respostas válidas com o endereço %1; o programa pergunta à unidade %2.")
            .arg(m_otherUnit)
            .arg(m_unit);
    case TFinding::badCheck:
        return QStringLiteral("Chegam quadros inteiros com a verificação errada: os bytes são lidos com outra "
                              "configuração de linha, ou corrompidos no caminho.");
    case TFinding::garbled:
        return QStringLiteral("Chegam bytes, mas não formam quadro Modbus: é típico de taxa de transmissão ou "
                              "paridade diferentes nas duas pontas.");
    case TFinding::asciiOnRtu:
        return QStringLiteral("Chegam quadros de texto (':' ... CR LF), do Modbus ASCII, e o programa fala Modbus RTU.");
    case TFinding::rtuOnAscii:
        return QStringLiteral("Chegam bytes binários, do Modbus RTU, e o programa fala Modbus ASCII.");
    case TFinding::refused:
        return QStringLiteral("O controlador responde, mas com a exceção %1: %2.")
            .arg(m_lastException, 2, 10, QLatin1Char('0'))
            .arg(TFrameDescription::exceptionName(m_lastException));
    }
    return {};
}

QStringList TLinkDiagnostics::checks() const
{
    const QString unit = QString::number(m_unit);
    const QString where = m_failure.where;
    // What silence or damage on the line points at, at the controller's end
    // of a serial line, or behind the gateway.
    const QString line = m_tcp ? QStringLiteral("A taxa de transmissão e a paridade da porta serial do gateway são "
                                                "as mesmas do controlador?")
                               : QStringLiteral("A taxa de transmissão e a paridade (Comunicação / Config Conexâo) "
                                                "são as mesmas do controlador?");
    switch (m_finding) {
    case TFinding::none:
    // A working or unopened link needs no checks.
    case TFinding::ok: return {};
    case TFinding::portMissing:
        return {QStringLiteral("O adaptador USB-serial está ligado? Veja o nome que ele recebeu com: ls /dev/ttyUSB* /dev/ttyACM*"),
                QStringLiteral("Escolha a porta certa em Comunicação / Config Conexâo.")};
    case TFinding::portBusy:
        return {QStringLiteral("Feche o outro programa que usa a porta; veja qual é com: fuser -v %1").arg(where),
                QStringLiteral("Outra janela deste programa, ou o r47ctl, está aberta na mesma porta?")};
    case TFinding::permissionDenied: {
        // When the device's group is unknown, the advice names "dialout".
        const QString group = m_group.isEmpty() ? QStringLiteral("dialout") : m_group;
        return {QStringLiteral("Entre no grupo \"%1\": sudo adduser $USER %1").arg(group),
                QStringLiteral("Depois saia da sessão e entre de novo, para o grupo valer.")};
    }
    case TFinding::portError:
        return {QStringLiteral("O adaptador foi desligado ou está com defeito? Desconecte-o e conecte de novo."),
                QStringLiteral("Escolha a porta certa em Comunicação / Config Conexâo.")};
    case TFinding::connectionRefused:
        return {QStringLiteral("O endereço e a porta do gateway (%1) estão certos?").arg(where),
                QStringLiteral("O gateway está ligado, servindo nessa porta Modbus RTU sobre TCP (os quadros RTU "
                               "da linha serial, sem cabeçalho Modbus TCP)?")};
    case TFinding::connectionTimeout:
    case TFinding::connectionFailed:
        return {QStringLiteral("O gateway está ligado e na mesma rede? Teste com: ping %1")
                    .arg(where.section(u':', 0, -2).isEmpty() ? where : where.section(u':', 0, -2)),
                QStringLiteral("O endereço IP está certo? Um firewall bloqueia a porta?")};
    case TFinding::peerClosed:
        return {QStringLiteral("Outro cliente conectou ao gateway? Muitos aceitam uma conexão só."),
                QStringLiteral("O gateway reiniciou ou perdeu a alimentação?"),
                QStringLiteral("O gateway encerra conexões paradas por um tempo de inatividade?")};
    case TFinding::silence:
        return {QStringLiteral("O controlador está ligado?"), line,
                QStringLiteral("O endereço Modbus do controlador é %1?").arg(unit),
                QStringLiteral("A fiação RS-485 está completa? Os fios A e B podem estar invertidos."),
                m_framing == TFraming::ascii
                    ? QStringLiteral("O controlador está em Modbus ASCII, como o programa (e não em RTU)?")
                    : QStringLiteral("O controlador está em Modbus RTU, como o programa (e não em ASCII)?")};
    case TFinding::echo:
        return {QStringLiteral("Desligue o eco do adaptador RS-485 de dois fios, ou use um com supressão de eco."),
                QStringLiteral("Nada além do eco volta: veja também se o controlador está ligado, o endereço %1, "
                               "a taxa, a paridade e os fios A e B.")
                    .arg(unit)};
    case TFinding::echoBeforeReply:
        return {QStringLiteral("Ligue \"Echo Query Before Reply\" (o botão abaixo, ou Comunicação / Config Conexâo): "
                               "o programa passa a descartar o eco e a tomar a resposta que vem depois dele."),
                QStringLiteral("Ou use um adaptador RS-485 com supressão de eco.")};
    case TFinding::late:
        // Over TCP the gateway's own serial time-out and the network come first; on a serial link,
        // the program's reply time-out.
        return m_tcp ? QStringList{QStringLiteral("O gateway espera a linha serial por mais tempo do que o programa "
                                                  "espera a resposta? Ajuste o tempo de espera de um ao outro."),
                                   QStringLiteral("A rede até o gateway está congestionada ou com perdas?"), line}
                     : QStringList{QStringLiteral("Aumente o tempo de espera da resposta (Comunicação / Config "
                                                  "Conexâo), se o controlador é lento para responder."),
                                   line};
    case TFinding::otherUnit:
        return {QStringLiteral("Ajuste o endereço Modbus do controlador para %1.").arg(unit),
                QStringLiteral("Há dois controladores no barramento com endereços trocados?")};
    case TFinding::badCheck:
    case TFinding::garbled:
        return {line, QStringLiteral("Os bits de dados e de parada são os mesmos nas duas pontas?"),
                QStringLiteral("Ruído na linha: cabo blindado e trançado, terminação de 120 Ω nas pontas, aterramento.")};
    case TFinding::asciiOnRtu:
        return {QStringLiteral("Ponha o controlador em Modbus RTU; o programa fala RTU."),
                QStringLiteral("Outro mestre Modbus ASCII no mesmo barramento?")};
    case TFinding::rtuOnAscii:
        return {QStringLiteral("Ponha o controlador em Modbus ASCII, ou o programa em RTU.")};
    case TFinding::refused:
        return {QStringLiteral("Os pedidos chegam ao controlador, que responde, mas com uma exceção: os valores "
                               "do painel não são atualizados."),
                QStringLiteral("O modelo e a versão do controlador têm os registros que o programa pede?")};
    }
    return {};
}
